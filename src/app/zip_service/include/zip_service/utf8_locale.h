#pragma once

namespace zip_service {

// libarchive converts names through the C library's LC_CTYPE: under "C" it loses
// non-ASCII names and its pax writer fails on them. Call once, after the Qt
// application object exists (it resets the locale from the environment).
void ensure_utf8_locale();

}  // namespace zip_service
