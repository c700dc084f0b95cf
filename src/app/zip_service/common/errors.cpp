#include "zip_service/errors.h"

#include "common/system_error.h"
#include "zip_service/formats.h"

#include <QDir>

namespace zip_service {

QString UnsupportedArchiveError::text()
{
    return QStringLiteral("현재 버전에서 해제할 수 없는 압축 형식입니다.\n"
                          "\n"
                          "지원 형식:\n") +
        format_names() +
        QStringLiteral("\n"
                       "\n"
                       "ALZ, EGG, LZH는 별도 해제 엔진이 필요합니다.");
}

UnsupportedArchiveError::UnsupportedArchiveError() : InvalidInputError(text()) { }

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
