#pragma once

#include <QSet>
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

// The top-level name of a source inside one archive, unique without regard to case
// among used_names (folded names; the result's folded form is added).
QString _unique_root_name(const QString& name, QSet<QString>& used_names);

}  // namespace zip_service
