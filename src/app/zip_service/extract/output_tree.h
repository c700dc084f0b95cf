#pragma once

#include "extract/made_files.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <optional>

#ifndef _WIN32
#include <sys/types.h>
#endif
#include <utility>
#include <vector>

namespace zip_service {

// A file opened for writing inside the output folder; closed on every path.
class OutputFile {
public:
    OutputFile(int descriptor, QString path) : descriptor_(descriptor), path_(std::move(path)) { }
    OutputFile(OutputFile&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), end_(other.end_)
    {
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    void write(const void* data, std::size_t length);
    void write_at(const void* data, std::size_t length, std::int64_t offset);
    // Grows the file to length (a sparse member ending in a hole).
    void extend_to(std::int64_t length);
    void close();

    // Failures are ignored: the data is what matters.
    void try_set_permissions(unsigned mode);
    void try_set_times(std::int64_t seconds, long nanoseconds);

private:
    int descriptor_;
    QString path_;
    std::int64_t end_ = 0;
};

// The components of a member name that the destination rule accepted, split where the
// platform separates names: at "/" here, at "/" and "\\" on Windows ("dir\\win.txt" is one
// file name on Linux and macOS, as GNU tar writes it). "." and empty components are dropped.
QStringList member_name_components(const QString& member_name);

// Which file a descriptor has open, as the file system tells files apart.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the system cannot tell (then no merge is detected for that file).
std::optional<FileIdentity> file_identity(int descriptor);

// Writes below one folder without ever leaving it. Parents are created and entered one
// component at a time; a link already on disk is followed only while it leads to a place
// inside the folder, a link standing where a file is written is refused, and only folders
// and regular files are ever made. Nothing can redirect a write between the destination
// check and the write itself.
class OutputTree {
public:
    // archive_path is the archive being read: an entry that would land on it is refused,
    // so extracting into the archive's own folder cannot empty the archive.
    explicit OutputTree(const QString& resolved_base, const QString& archive_path = QString());
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;
    ~OutputTree();

    const QString& base() const { return base_; }

    // Where components (below the base) lead once the links on disk are followed, the last
    // component's too; nothing when that lies outside the base. Creates nothing.
    std::optional<QString> resolve(const QStringList& components) const;

    // Creates the folder and its missing parents (an existing folder is fine).
    void make_directory(const QStringList& components);
    // The same, then the folder's times; failing to set them is ignored.
    void make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds);
    // Creates the file's missing parents, then creates the file or replaces an existing one.
    // Two entries whose different names the file system takes for one file (letter case on
    // some systems, names it cannot hold on others) are refused rather than merged.
    OutputFile create_file(const QStringList& components);
    // Only the missing parents of a file.
    void make_parents(const QStringList& components);

private:
    int enter(const QStringList& components, qsizetype count);
    QString path_of(const QStringList& components, qsizetype count) const;
    // Before a file that stands at components is replaced: refuses when this job made it
    // under other components (the file system took two names for one).
    void refuse_merge_into(const FileIdentity& existing, const QStringList& components);
    // Remembers that this job made the file open at descriptor under components.
    void record(int descriptor, const QStringList& components);

    [[noreturn]] void refuse_archive_itself(const QString& path) const;

    QString base_;
    QString archive_;
    MadeFiles made_;
#ifndef _WIN32
    dev_t archive_device_ = 0;
    ino_t archive_inode_ = 0;
    int base_fd_ = -1;
    // The folder last entered, and the components that named it.
    int folder_ = -1;
    std::vector<QByteArray> folder_names_;
#endif
};

// What a check that writes nothing knows of OutputTree's refusal of two names for one file:
// the names that the platform itself takes for one (on Windows, letter case and the bytes that
// are not UTF-8, written there as U+FFFD). A file system that merges names of its own accord
// (a case-blind volume elsewhere) shows only when writing.
class FileNames {
public:
    // Refuses, as create_file does, a file that another name already took; the same name
    // again is a replacement.
    void take(const QStringList& components);

private:
    QHash<QString, QString> taken_;  // the platform's form of a name, and the name it was taken under
};

// Where an entry led outside the output folder: the rule's refusal, with the name as stored.
[[noreturn]] void refuse_outside(const QString& member_name);
// Two entries whose different names the file system takes for one file: the later one.
[[noreturn]] void refuse_merge(const QStringList& components);

}  // namespace zip_service
