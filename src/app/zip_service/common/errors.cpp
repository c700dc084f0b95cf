#include "zip_service/errors.h"

#include "common/system_error.h"

#include <QDir>

namespace zip_service {

void throw_file_system_error(const std::error_code& error, const QString& path)
{
    // system_category() speaks the platform's own language: strerror here, FormatMessage on Windows.
    throw FileSystemError(QString::fromLocal8Bit(error.message()) + QStringLiteral(":\n") +
                          QDir::toNativeSeparators(path));
}

void throw_file_system_error(int errno_value, const QString& path)
{
    throw_file_system_error(std::error_code(errno_value, std::generic_category()), path);
}

}  // namespace zip_service
