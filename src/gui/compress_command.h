#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The save dialog's formats: filter label, format key for the archive service, name in texts.
struct ArchiveFilter {
    const char* label;
    const char* format_key;
    const char* format_name;
};

inline constexpr std::array<ArchiveFilter, 6> COMPRESS_FILTERS{{
    {"ZIP 압축 파일 (*.zip)", "zip", "ZIP"},
    {"TAR 압축 파일 (*.tar)", "tar", "TAR"},
    {"TGZ 압축 파일 (*.tgz)", "tgz", "TGZ"},
    {"TAR.GZ 압축 파일 (*.tar.gz)", "tar.gz", "TAR.GZ"},
    {"TBZ2 압축 파일 (*.tbz2)", "tbz2", "TBZ2"},
    {"TAR.BZ2 압축 파일 (*.tar.bz2)", "tar.bz2", "TAR.BZ2"},
}};

// The six labels joined by ";;".
QString compress_filter_string();

// The row whose label equals the selected filter exactly; row 1 (ZIP) otherwise.
const ArchiveFilter& filter_for_selection(const QString& selected_filter);

// The proposed target in ~/Downloads: one entry gives its name (a folder whole, a file
// its stem), anything else "MorvaneArchive"; always with ".zip".
QString default_archive_path(const QStringList& entries);
