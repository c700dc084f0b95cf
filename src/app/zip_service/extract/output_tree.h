#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>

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

// Writes below one folder without ever leaving it: parents are created and entered one
// component at a time, links already on disk are refused rather than followed, and only
// folders and regular files are ever made. Nothing can redirect a write between the
// destination check and the write itself.
class OutputTree {
public:
    // archive_path is the archive being read: an entry that would land on it is refused,
    // so extracting into the archive's own folder cannot empty the archive.
    explicit OutputTree(const QString& resolved_base, const QString& archive_path = QString());
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;
    ~OutputTree();

    // The components of destination (a resolved path at or below the base).
    QStringList components_of(const QString& destination) const;

    // Creates the folder and its missing parents (an existing folder is fine).
    void make_directory(const QStringList& components);
    // The same, then the folder's times; failing to set them is ignored.
    void make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds);
    // Creates the file's missing parents, then creates the file or empties an existing one.
    OutputFile create_file(const QStringList& components);
    // Only the missing parents of a file.
    void make_parents(const QStringList& components);

private:
    int enter(const QStringList& components, qsizetype count);
    QString path_of(const QStringList& components, qsizetype count) const;

    [[noreturn]] void refuse_archive_itself(const QString& path) const;

    QString base_;
    QString archive_;
#ifndef _WIN32
    dev_t archive_device_ = 0;
    ino_t archive_inode_ = 0;
    int base_fd_ = -1;
    // The folder last entered, and its path below the base.
    int folder_ = -1;
    std::vector<QByteArray> folder_names_;
#endif
};

}  // namespace zip_service
