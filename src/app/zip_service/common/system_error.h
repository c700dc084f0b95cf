#pragma once

// File-system failures become FileSystemError in one way everywhere: the system's own
// description, a line break, and the path in native form.

#include <QString>

#include <system_error>

namespace zip_service {

[[noreturn]] void throw_file_system_error(const std::error_code& error, const QString& path);

// An errno value of the C runtime.
[[noreturn]] void throw_file_system_error(int errno_value, const QString& path);

}  // namespace zip_service
