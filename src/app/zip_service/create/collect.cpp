#include "create/create_internal.h"
#include "create/source_tree.h"
#include "formats/names_internal.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"

#include <QSet>

#include <filesystem>
#include <system_error>

namespace zip_service {

namespace {

namespace fs = std::filesystem;

enum class SourceKind { File, Folder, Skipped };

// Links are never stored nor followed; pipes, sockets and devices are never opened
// (reading a FIFO would block the job), so both are left out.
SourceKind source_kind(const QString& source)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(to_fs_path(source), error);
    if (error)
        return SourceKind::Folder;  // vanished meanwhile: the writer reports it, or it is stored empty
    if (fs::is_symlink(status) || fs::is_other(status) || fs::is_block_file(status) || fs::is_character_file(status) ||
        fs::is_fifo(status) || fs::is_socket(status))
        return SourceKind::Skipped;
    return fs::is_regular_file(status) ? SourceKind::File : SourceKind::Folder;
}

// Every source under its unique top-level name: a file as a file, a folder as a folder
// followed by its walk; links and special files are left out, and so are files at excluded
// paths (the job's own output and part file). on_entry gets the root's index in list, the
// entry name, the root name's length and whether it is a folder.
template <typename OnEntry>
void collect_sources(const QStringList& source_paths, const QStringList& excluded_paths, SourceList& list,
                     OnEntry&& on_entry)
{
    QSet<QString> used_names;
    QByteArray name;
    for (const QString& source : source_paths) {
        const QByteArray root_name = encode_path(_unique_root_name(path_name(source), used_names));
        const SourceKind kind = source_kind(source);
        if (kind == SourceKind::Skipped)
            continue;
        const std::uint32_t root = list.add_root(source);
        if (kind == SourceKind::File) {
            if (!_is_excluded(normalize_path(source), excluded_paths))
                on_entry(root, root_name, root_name.size(), false);
            continue;
        }
        on_entry(root, root_name, root_name.size(), true);
        walk_source_folder(source, excluded_paths, [&](QByteArrayView relative, bool directory) {
            name = root_name;
            name += '/';
            name += relative;
            on_entry(root, name, root_name.size(), directory);
        });
    }
}

}  // namespace

SourceList _collect_tar_entries(const QStringList& source_paths, const QStringList& excluded_paths)
{
    SourceList entries;
    collect_sources(source_paths, excluded_paths, entries,
                    [&](std::uint32_t root, QByteArrayView name, qsizetype root_size, bool directory) {
                        entries.add(root, name, static_cast<std::size_t>(root_size), directory);
                    });
    return entries;
}

ZipEntries _collect_zip_entries(const QStringList& source_paths, const QStringList& excluded_paths)
{
    ZipEntries entries;
    QSet<QByteArray> seen_directories;
    collect_sources(source_paths, excluded_paths, entries.files,
                    [&](std::uint32_t root, QByteArrayView name, qsizetype root_size, bool directory) {
                        if (!directory) {
                            entries.files.add(root, name, static_cast<std::size_t>(root_size), false);
                            return;
                        }
                        const QByteArray folder = name.toByteArray() + '/';
                        if (!seen_directories.contains(folder)) {
                            seen_directories.insert(folder);
                            entries.directories << folder;
                        }
                    });
    return entries;
}

}  // namespace zip_service
