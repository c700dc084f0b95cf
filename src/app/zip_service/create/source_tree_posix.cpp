/*
 * Lists the selected folders and later reopens what was listed, using descriptors of parent
 * folders instead of long paths. walk_source_folder keeps a stack of relative paths and reopens
 * each folder from the root, so only the folder being listed stays open. SourceOpener takes the
 * entries of the finished list and caches one parent folder in Folder, which pays off when
 * neighbouring entries share a parent.
 */
#include "create/source_tree.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/paths.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace zip_service {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder below root one component at a time; -1 with errno when a step fails.
int open_folder(const QString& root, QByteArrayView relative)
{
    int fd = ::open(encode_path(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // For "a/bc" the first round opens "a" and moves start to 2; the second finds no further
    // slash, opens "bc" and ends with start at 5. An empty path returns the root's own descriptor.
    for (qsizetype start = 0; fd >= 0 && start < relative.size();) {
        qsizetype end = relative.indexOf('/', start);
        if (end < 0)
            end = relative.size();
        const QByteArray component = relative.sliced(start, end - start).toByteArray();
        const int next = ::openat(fd, component.constData(), kFolderFlags);
        // Closing the parent may change errno, which the caller reads when this step failed.
        const int error = errno;
        close_descriptor(fd);
        errno = error;
        fd = next;
        start = end + 1;
    }
    return fd;
}

// The paths of the excluded files below folder, as bytes.
QList<QByteArray> excluded_below(const QString& folder, const QStringList& excluded_paths)
{
    QList<QByteArray> below;
    // The closing slash keeps "/data" from matching "/database/x"; for "/data", the path
    // "/data/out/x.zip" becomes "out/x.zip", the form the walk compares.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& path : excluded_paths) {
        if (path.startsWith(prefix))
            below << encode_path(path.mid(prefix.size()));
    }
    return below;
}

QByteArray joined(const QByteArray& relative, const char* name)
{
    return relative.isEmpty() ? QByteArray(name) : relative + '/' + name;
}

}  // namespace

void walk_source_folder(const QString& folder, const QStringList& excluded_paths,
                        const std::function<void(QByteArrayView relative, bool directory)>& found)
{
    const QList<QByteArray> excluded = excluded_below(folder, excluded_paths);
    // The empty path stands for the selected folder itself, whose own entry the caller adds.
    std::vector<QByteArray> pending {QByteArray()};
    std::vector<QByteArray> subfolders;
    std::vector<QByteArray> files;
    while (!pending.empty()) {
        const QByteArray current = std::move(pending.back());
        pending.pop_back();
        const int fd = open_folder(folder, current);
        if (fd < 0)
            continue;
        // On success the listing owns fd and closedir closes it; only a failure leaves it to be
        // closed here.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            close_descriptor(fd);
            continue;
        }
        subfolders.clear();
        files.clear();
        while (const dirent* item = ::readdir(listing)) {
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = item->d_type;
            // Some file systems do not give the type with the name, so it is asked for without
            // following a link. DT_LNK then stands for whatever is neither folder nor regular
            // file, all of which is left out.
            if (type == DT_UNKNOWN) {
                struct stat status { };
                if (::fstatat(::dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR)
                subfolders.push_back(joined(current, name));
            else if (type == DT_REG)
                files.push_back(joined(current, name));
            // links, pipes, sockets, devices are left out
        }
        ::closedir(listing);
        for (const QByteArray& subfolder : subfolders)
            found(subfolder, true);
        for (const QByteArray& file : files) {
            if (!excluded.contains(file))
                found(file, false);
        }
        // Pushed in reverse because the stack is taken from its end: with subfolders a and b, b
        // goes in first and a is entered first. The names are moved out, so this must follow the
        // calls of found.
        for (auto child = subfolders.rbegin(); child != subfolders.rend(); ++child)
            pending.push_back(std::move(*child));
    }
}

struct SourceOpener::Folder {
    int fd = -1;
    QString root;
    QByteArray relative;

    ~Folder()
    {
        if (fd >= 0)
            close_descriptor(fd);
    }

    // The open folder that holds entry i of list, and the entry's last name.
    int enter_parent(const SourceList& list, std::size_t i, QByteArray& leaf)
    {
        const QByteArrayView relative_path = list.relative(i);
        const qsizetype slash = relative_path.lastIndexOf('/');
        const QByteArrayView parent = slash < 0 ? QByteArrayView() : relative_path.first(slash);
        // "a/b/c.txt" gives the parent "a/b" and the leaf "c.txt". Without a slash the index is
        // -1, so the leaf starts at 0 and the parent is empty, meaning the root.
        leaf = relative_path.sliced(slash + 1).toByteArray();
        if (fd >= 0 && root == list.root_path(i) && relative == parent)
            return fd;
        if (fd >= 0)
            close_descriptor(fd);
        root = list.root_path(i);
        relative = parent.toByteArray();
        // A failed open leaves fd at -1, so the next call cannot take the stored root and path for
        // an open folder and tries again.
        fd = open_folder(root, parent);
        if (fd < 0)
            throw_file_system_error(errno, list.shown_path(i));
        return fd;
    }
};

SourceOpener::SourceOpener(const SourceList& list) : list_(list), folder_(std::make_unique<Folder>()) { }

SourceOpener::~SourceOpener() = default;

SourceFile::SourceFile(int folder, const char* name, ShownPath shown_path) : shown_path_(std::move(shown_path))
{
    int fd;
    do {
        // O_NONBLOCK keeps a pipe that has taken the file's place from blocking the open; adopt
        // then rejects it as not regular.
        fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    adopt(fd);
}

FileStatus SourceOpener::status(std::size_t i)
{
    // A selected source has no parent folder or leaf in the list, so it is reached by its full
    // path.
    if (list_.relative(i).isEmpty())
        return link_status(list_.root_path(i));
    QByteArray leaf;
    const int folder = folder_->enter_parent(list_, i, leaf);
    return link_status_at(folder, leaf.constData(), [list = &list_, i] { return list->shown_path(i); });
}

std::unique_ptr<SourceFile> SourceOpener::open(std::size_t i)
{
    if (list_.relative(i).isEmpty())
        return std::make_unique<SourceFile>(list_.root_path(i));
    QByteArray leaf;
    const int folder = folder_->enter_parent(list_, i, leaf);
    // The message path is built only when asked for. The file keeps a pointer to the list, not to
    // this opener, so the list must outlive the file.
    return std::make_unique<SourceFile>(folder, leaf.constData(), [list = &list_, i] { return list->shown_path(i); });
}

}  // namespace zip_service
