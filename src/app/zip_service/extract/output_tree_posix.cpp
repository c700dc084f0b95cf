// The output tree on POSIX systems: every folder is entered by descriptor (openat) one name
// at a time, and a link met on the way is read and followed by this code, never by the
// system, so it is followed only as far as it stays inside the output folder.

#include "extract/output_tree.h"

#include "common/platform.h"
#include "zip_service/codec/byte_stream.h"
#include "common/system_error.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_service {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As many links as the system itself follows in one path before it calls it a loop.
constexpr int kMostLinks = 40;

QList<QByteArray> split_link(const QByteArray& text)
{
    QList<QByteArray> names = text.split('/');
    names.removeAll(QByteArray());
    names.removeAll(QByteArray("."));
    return names;
}

// A walk from the output folder down a list of names, one openat at a time. A link is read
// and its text taken in the place of its name: ".." climbs back, an absolute text counts only
// when it names the output folder or a place inside it. Whatever would climb above the
// output folder stops the walk as escaping.
class BeneathWalk {
public:
    enum class End { Walked, Missing, NotFolder, Escapes };

    BeneathWalk(int base_fd, QByteArray base_path, std::deque<QByteArray> names)
        : base_fd_(base_fd), base_path_(std::move(base_path)), pending_(std::move(names))
    {
    }
    ~BeneathWalk() { close_current(); }
    BeneathWalk(const BeneathWalk&) = delete;
    BeneathWalk& operator=(const BeneathWalk&) = delete;

    // Walks until the names run out or something stops it; create makes missing folders.
    // Raises FileSystemError when the system refuses a step (error_path names the place).
    template <typename ErrorPath> End run(bool create, ErrorPath&& error_path)
    {
        while (!pending_.empty()) {
            const QByteArray name = pending_.front();
            if (name == "..") {
                pending_.pop_front();
                if (real_.empty())
                    return End::Escapes;
                real_.pop_back();
                reopen(error_path);
                continue;
            }
            const int next = ::openat(current(), name.constData(), kFolderFlags);
            if (next >= 0) {
                pending_.pop_front();
                close_current();
                fd_ = next;
                real_.push_back(name);
                continue;
            }
            const int error = errno;
            if (error == ENOENT) {
                if (!create)
                    return End::Missing;
                if (::mkdirat(current(), name.constData(), 0777) != 0 && errno != EEXIST)
                    throw_file_system_error(errno, error_path(real_, name));
                continue;  // opened on the next turn, whatever stands there by then
            }
            if (error != ELOOP && error != ENOTDIR)
                throw_file_system_error(error, error_path(real_, name));
            char target[4096];
            const ssize_t length = ::readlinkat(current(), name.constData(), target, sizeof target);
            if (length < 0)
                return End::NotFolder;  // a file where a folder would go
            if (++links_ > kMostLinks || static_cast<std::size_t>(length) == sizeof target)
                throw_file_system_error(ELOOP, error_path(real_, name));
            pending_.pop_front();
            const QByteArray text(target, length);
            if (text.startsWith('/') && !take_absolute(text))
                return End::Escapes;
            const QList<QByteArray> parts = split_link(text.startsWith('/') ? QByteArray() : text);
            pending_.insert(pending_.begin(), parts.begin(), parts.end());
        }
        return End::Walked;
    }

    // The descriptor of the folder reached, handed over (the base's own when none was entered).
    int release() { return std::exchange(fd_, -1); }
    const std::vector<QByteArray>& real() const { return real_; }
    const std::deque<QByteArray>& pending() const { return pending_; }

private:
    int current() const { return fd_ >= 0 ? fd_ : base_fd_; }

    void close_current()
    {
        if (fd_ >= 0)
            close_descriptor(fd_);
        fd_ = -1;
    }

    // Back to the folder named by real_, entered afresh from the base.
    template <typename ErrorPath> void reopen(ErrorPath&& error_path)
    {
        close_current();
        std::vector<QByteArray> names;
        names.swap(real_);
        for (const QByteArray& name : names) {
            const int next = ::openat(current(), name.constData(), kFolderFlags);
            if (next < 0)
                throw_file_system_error(errno == ELOOP ? ENOTDIR : errno, error_path(real_, name));
            close_current();
            fd_ = next;
            real_.push_back(name);
        }
    }

    // An absolute link text inside the output folder goes on from there.
    bool take_absolute(const QByteArray& text)
    {
        if (text != base_path_ && !text.startsWith(base_path_ + '/'))
            return false;
        const QList<QByteArray> parts = split_link(text.mid(base_path_.size()));
        close_current();
        real_.clear();
        pending_.insert(pending_.begin(), parts.begin(), parts.end());
        return true;
    }

    int base_fd_;
    QByteArray base_path_;
    std::deque<QByteArray> pending_;
    std::vector<QByteArray> real_;
    int fd_ = -1;
    int links_ = 0;
};

std::deque<QByteArray> encoded(const QStringList& components, qsizetype count)
{
    std::deque<QByteArray> names;
    for (qsizetype i = 0; i < count; ++i)
        names.push_back(encode_path(components.at(i)));
    return names;
}

}  // namespace

QStringList member_name_components(const QString& name)
{
    QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

QString name_on_disk(const QString& component)
{
    return component;
}

void OutputFile::try_set_permissions(unsigned mode)
{
    (void)::fchmod(descriptor_, static_cast<mode_t>(mode));
}

void OutputFile::try_set_times(std::int64_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    (void)::futimens(descriptor_, times);
}

// A folder entered by its own name from the one before it, no link on the way.
struct OpenFolder {
    QByteArray name;
    int fd = -1;
};

// Deeper folders are entered from the deepest one kept, one component at a time. Few trees go
// deeper, and a process that may open only 64 files (as a test holds it to) still has room.
constexpr std::size_t kMostKeptFolders = 16;

struct OutputTree::Native {
    dev_t archive_device = 0;
    ino_t archive_inode = 0;
    int base_fd = -1;
    // The folders on the way to the last one entered, each open: the next entry, in the same
    // folder or a folder beside it, opens only what differs.
    std::vector<OpenFolder> chain;
    // The folder last entered where a link stood on the way, and the components that named it.
    int folder = -1;
    std::vector<QByteArray> folder_names;

    void close_chain_from(std::size_t depth)
    {
        while (chain.size() > depth) {
            close_descriptor(chain.back().fd);
            chain.pop_back();
        }
    }
};

OutputTree::OutputTree(const QString& resolved_base, const QString& archive_path)
    : base_(resolved_base), archive_(archive_path), native_(std::make_unique<Native>())
{
    struct stat archive_status { };
    if (!archive_path.isEmpty() && ::stat(encode_path(archive_path).constData(), &archive_status) == 0) {
        native_->archive_device = archive_status.st_dev;
        native_->archive_inode = archive_status.st_ino;
    }
    native_->base_fd = ::open(encode_path(resolved_base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (native_->base_fd < 0)
        throw_file_system_error(errno, resolved_base);
}

OutputTree::~OutputTree()
{
    native_->close_chain_from(0);
    if (native_->folder >= 0)
        close_descriptor(native_->folder);
    close_descriptor(native_->base_fd);
}

std::optional<QString> OutputTree::resolve(const QStringList& components) const
{
    BeneathWalk walk(native_->base_fd, encode_path(base_), encoded(components, components.size()));
    const auto error_path = [&](const std::vector<QByteArray>&, const QByteArray&) { return base_; };
    if (walk.run(false, error_path) == BeneathWalk::End::Escapes)
        return std::nullopt;
    QByteArray path = encode_path(base_);
    for (const QByteArray& name : walk.real())
        path += '/' + name;
    for (const QByteArray& name : walk.pending())
        path += '/' + name;
    const int reached = walk.release();
    if (reached >= 0)
        close_descriptor(reached);
    return decode_path(path);
}

// The folders on the way are kept open (up to kMostKeptFolders), so an entry beside the last
// one or below it costs one openat, and only what differs from the last path is entered. The
// steps taken here are only those the walk below would take alike: a plain folder opened by
// its name, made first when missing. A link, a file or anything else where a folder belongs
// goes to the walk, which follows links only inside the output folder; the folder it reaches
// is kept too, with the components that named it.
int OutputTree::enter(const QStringList& components, qsizetype count)
{
    std::vector<QByteArray> wanted;
    wanted.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        wanted.push_back(encode_path(components.at(i)));
    if (native_->folder >= 0 && wanted == native_->folder_names)
        return native_->folder;

    std::vector<OpenFolder>& chain = native_->chain;
    std::size_t depth = 0;
    while (depth < chain.size() && depth < wanted.size() && chain[depth].name == wanted[depth])
        ++depth;
    // Back up to a folder on the way: the ones below it stay open for the entries that go
    // down again.
    if (depth == wanted.size())
        return depth == 0 ? native_->base_fd : chain[depth - 1].fd;
    native_->close_chain_from(depth);
    const auto path_to = [&](std::size_t end) {
        QByteArray path = encode_path(base_);
        for (std::size_t i = 0; i < end; ++i)
            path += '/' + wanted[i];
        return decode_path(path);
    };
    while (depth < wanted.size() && depth < kMostKeptFolders && wanted[depth] != "..") {
        const int parent = chain.empty() ? native_->base_fd : chain.back().fd;
        const char* name = wanted[depth].constData();
        int next = ::openat(parent, name, kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
                throw_file_system_error(errno, path_to(depth + 1));
            next = ::openat(parent, name, kFolderFlags);
        }
        if (next < 0) {
            if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT)
                throw_file_system_error(errno, path_to(depth + 1));
            break;  // a link or a file: the walk decides
        }
        chain.push_back({wanted[depth], next});
        ++depth;
    }
    if (depth == wanted.size())
        return chain.empty() ? native_->base_fd : chain.back().fd;

    // The rest from the base, by the walk that reads links.
    if (native_->folder >= 0) {
        close_descriptor(native_->folder);
        native_->folder = -1;
    }
    native_->folder_names.clear();
    BeneathWalk walk(native_->base_fd, encode_path(base_), std::deque<QByteArray>(wanted.begin(), wanted.end()));
    const auto error_path = [&](const std::vector<QByteArray>& real, const QByteArray& name) {
        QByteArray path = encode_path(base_);
        for (const QByteArray& part : real)
            path += '/' + part;
        return decode_path(path + '/' + name);
    };
    switch (walk.run(true, error_path)) {
    case BeneathWalk::End::Walked:
        break;
    case BeneathWalk::End::Escapes:
        refuse_outside(components.mid(0, count).join(QLatin1Char('/')));
    case BeneathWalk::End::NotFolder:
    case BeneathWalk::End::Missing:
        throw_file_system_error(ENOTDIR, error_path(walk.real(), walk.pending().front()));
    }
    const int reached = walk.release();
    if (reached >= 0) {
        native_->folder = reached;
        native_->folder_names = std::move(wanted);
    }
    return reached >= 0 ? reached : native_->base_fd;
}

OutputFile OutputTree::create_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    const int parent = enter(components, components.size() - 1);
    const QString path = path_of(components, components.size());
    const QByteArray leaf = encode_path(components.last());
    // A new name is created at once; only a name already taken is looked at (O_EXCL also
    // fails on a link standing there, without following it).
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(parent, leaf.constData(), kCreate, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        struct stat existing { };
        if (::fstatat(parent, leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            // Links and special files already on disk are refused, never followed or replaced.
            if (!S_ISREG(existing.st_mode))
                throw_file_system_error(S_ISDIR(existing.st_mode) ? EISDIR : EEXIST, path);
            if (existing.st_dev == native_->archive_device && existing.st_ino == native_->archive_inode)
                refuse_archive_itself(path);
            refuse_merge_into(
                {static_cast<std::uint64_t>(existing.st_dev), static_cast<std::uint64_t>(existing.st_ino)}, components);
            // A file is replaced, never written through: a hard link standing here may share
            // its content with a file outside the folder.
            if (::unlinkat(parent, leaf.constData(), 0) != 0 && errno != ENOENT)
                throw_file_system_error(errno, path);
        }
        descriptor = ::openat(parent, leaf.constData(), kCreate, 0666);
    }
    if (descriptor < 0)
        throw_file_system_error(errno == ELOOP ? EEXIST : errno, path);
    OutputFile file(descriptor, path);
    record(descriptor, components);
    return file;
}

void OutputTree::make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds)
{
    const int descriptor = enter(components, components.size());
    const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                      {static_cast<time_t>(seconds), nanoseconds}};
    (void)::futimens(descriptor, times);
}

}  // namespace zip_service
