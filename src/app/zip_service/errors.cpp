/*
 * Builds error messages: a fixed text listing the supported formats, and, for file system
 * failures, the system's description of an errno value with the path on the next line.
 */
#include "errors.h"

#include <QDir>

#include <cstring>

namespace zip_service {

QString UnsupportedArchiveError::text()
{
    return QStringLiteral("현재 버전에서 해제할 수 없는 압축 형식입니다.\n"
                          "\n"
                          "지원 형식:\n"
                          "ZIP, JAR, TAR, TGZ, TAR.GZ, TBZ, TBZ2, TAR.BZ2\n"
                          "\n"
                          "ALZ, EGG, LZH는 별도 해제 엔진이 필요합니다.");
}

UnsupportedArchiveError::UnsupportedArchiveError() : InvalidInputError(text()) {}

void throw_file_system_error(int errno_value, const QString& path)
{
    // strerror returns text in the locale's encoding, hence fromLocal8Bit.
    const QString description = QString::fromLocal8Bit(std::strerror(errno_value));
    throw FileSystemError(description + QStringLiteral(":\n") + QDir::toNativeSeparators(path));
}

}  // namespace zip_service
