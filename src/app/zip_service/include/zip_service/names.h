#pragma once

#include <QString>

namespace zip_service {

struct NameParts {
    QString stem;
    QString suffix;  // from the last dot on, or empty
};

// archive.tar.gz -> archive.tar + .gz; .profile, ..data and notes. have no suffix.
NameParts split_name(const QString& name);

// The folder name for unpacking an archive: its name without a known archive
// extension (or without its last suffix); never empty.
QString default_extract_folder_name(const QString& archive_path);

// The first of path, path_2, path_3, ... that does not exist (a dangling link does not).
QString unique_output_directory(const QString& path);

// Where an archive is unpacked when nobody chose a folder: beside it, under its derived
// name, made unique.
QString output_directory_beside(const QString& archive_path);

}  // namespace zip_service
