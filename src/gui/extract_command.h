#pragma once

#include <QString>

inline constexpr const char* EXTRACT_FILTER =
    "지원 압축 파일 (*.zip *.jar *.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2);;"
    "ZIP 및 JAR (*.zip *.jar);;"
    "TAR 계열 (*.tar *.tgz *.tar.gz *.tbz *.tbz2 *.tar.bz2)";

// The folder name to suggest for an archive: its derived name, made unique beside it.
QString suggested_extract_name(const QString& archive_path);
