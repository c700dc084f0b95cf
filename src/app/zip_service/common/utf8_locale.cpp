/*
 * Gives the process a UTF-8 character locale, keeping the user's own where it already is one.
 */
#include "zip_service/utf8_locale.h"

#include <clocale>
#include <cstring>
#include <initializer_list>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace zip_service {

#ifndef _WIN32
namespace {

bool codeset_is_utf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace
#endif

void ensure_utf8_locale()
{
#ifdef _WIN32
    std::setlocale(LC_CTYPE, ".UTF8");
#else
    if (std::setlocale(LC_CTYPE, "") && codeset_is_utf8())
        return;
    // A successful setlocale alone does not prove the codeset, so each is checked; if none fits,
    // the last one set stays in force.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8())
            return;
    }
#endif
}

}  // namespace zip_service
