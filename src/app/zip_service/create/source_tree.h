#pragma once

// Reaches what lies below the selected sources. On POSIX systems every step is taken
// relative to the parent folder (openat), so depth is limited only by the file system and
// a name is used as the bytes it is, UTF-8 or not.

#include "create/source_file.h"
#include "create/source_list.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zip_service {

// Lists a selected folder top-down and depth-first, in the order the system lists each
// folder: a folder's subfolders, then its files, before any folder below it is entered.
// found receives the path below the folder. Links and special files are left out, and so
// are files at excluded paths; a folder that cannot be listed yields nothing.
void walk_source_folder(const QString& folder, const QStringList& excluded_paths,
                        const std::function<void(QByteArrayView relative, bool directory)>& found);

// Opens the entries of a list in turn. The folder last entered stays open, so the files
// of one folder, which follow each other, cost one open each.
class SourceOpener {
public:
    explicit SourceOpener(const SourceList& list);
    ~SourceOpener();
    SourceOpener(const SourceOpener&) = delete;
    SourceOpener& operator=(const SourceOpener&) = delete;

    // The entry's own status: a link is not followed. Raises FileSystemError.
    FileStatus status(std::size_t i);
    // A regular file; anything else raises.
    std::unique_ptr<SourceFile> open(std::size_t i);

private:
    // The folder last entered, where the platform keeps one open (source_tree_posix.cpp).
    struct Folder;

    const SourceList& list_;
    std::unique_ptr<Folder> folder_;
};

}  // namespace zip_service
