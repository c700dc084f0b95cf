#include "create/create_internal.h"
#include "formats/names_internal.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"

#include <QSet>

#include <filesystem>
#include <system_error>
#include <utility>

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

struct PendingFolder {
    fs::path path;
    QString text;
    QString entry_name;
};

// Top-down and depth-first, in the order the system lists each folder: a folder's
// subfolders and files are reported before any folder below it is entered. A folder
// that cannot be listed yields nothing.
template <typename OnFolder, typename OnFile>
void walk_folder(const QString& folder, const QString& entry_name, const QStringList& excluded_paths,
                 OnFolder&& on_folder, OnFile&& on_file)
{
    std::vector<PendingFolder> stack;
    stack.push_back({to_fs_path(folder), folder, entry_name});
    std::vector<PendingFolder> subfolders;
    std::vector<std::pair<QString, QString>> files;
    while (!stack.empty()) {
        const PendingFolder current = std::move(stack.back());
        stack.pop_back();
        subfolders.clear();
        files.clear();

        std::error_code error;
        fs::directory_iterator it(current.path, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code status_error;
            const fs::file_status status = it->symlink_status(status_error);
            if (status_error)
                continue;
            const bool folder_entry = fs::is_directory(status);
            if (!folder_entry && !fs::is_regular_file(status))
                continue;  // links, pipes, sockets, devices
            const QString name = from_fs_path(it->path().filename());
            const QString text = join_path(current.text, name);
            const QString child_entry = current.entry_name + QLatin1Char('/') + name;
            if (folder_entry) {
                subfolders.push_back({it->path(), text, child_entry});
                continue;
            }
            // The walk never passes a link, so the joined path is already resolved.
            if (_is_excluded(text, excluded_paths))
                continue;
            files.emplace_back(text, child_entry);
        }
        // Each in listing order: this folder's subfolders, then its files.
        for (const PendingFolder& subfolder : subfolders)
            on_folder(subfolder.text, subfolder.entry_name);
        for (const auto& [path, name] : files)
            on_file(path, name);
        for (auto child = subfolders.rbegin(); child != subfolders.rend(); ++child)
            stack.push_back(std::move(*child));
    }
}

// Every source under its unique top-level name: a file as a file, a folder as a folder
// followed by its walk; links and special files are left out, and so are files at excluded
// paths (the job's own output and part file).
template <typename OnFolder, typename OnFile>
void collect_sources(const QStringList& source_paths, const QStringList& excluded_paths, OnFolder&& on_folder,
                     OnFile&& on_file)
{
    QSet<QString> used_names;
    for (const QString& source : source_paths) {
        const QString root = _unique_root_name(path_name(source), used_names);
        switch (source_kind(source)) {
        case SourceKind::Skipped:
            break;
        case SourceKind::File:
            if (!_is_excluded(normalize_path(source), excluded_paths))
                on_file(source, root);
            break;
        case SourceKind::Folder:
            on_folder(source, root);
            walk_folder(source, root, excluded_paths, on_folder, on_file);
            break;
        }
    }
}

}  // namespace

std::vector<SourceEntry> _collect_tar_entries(const QStringList& source_paths, const QStringList& excluded_paths)
{
    std::vector<SourceEntry> entries;
    const auto add = [&](const QString& path, const QString& name) { entries.push_back({path, name}); };
    collect_sources(source_paths, excluded_paths, add, add);
    return entries;
}

ZipEntries _collect_zip_entries(const QStringList& source_paths, const QStringList& excluded_paths)
{
    ZipEntries entries;
    QSet<QString> seen_directories;
    collect_sources(
        source_paths, excluded_paths,
        [&](const QString&, const QString& name) {
            const QString directory = name + QLatin1Char('/');
            if (!seen_directories.contains(directory)) {
                seen_directories.insert(directory);
                entries.directories << directory;
            }
        },
        [&](const QString& path, const QString& name) {
            entries.files.push_back({path, name});
        });
    return entries;
}

}  // namespace zip_service
