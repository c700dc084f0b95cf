#pragma once

#include "common/platform.h"
#include "extract/extract_output.h"
#include "extract/made_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

#include <utility>
#include <vector>

namespace zip_service {

// A file opened for writing inside the output folder; closed on every path.
class OutputFile final : public EntryFile {
public:
    OutputFile(int descriptor, QString path) : descriptor_(descriptor), path_(std::move(path)) { }
    OutputFile(OutputFile&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), end_(other.end_)
    {
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile() override;

    void write(const void* data, std::size_t length) override;
    void write_at(const void* data, std::size_t length, std::int64_t offset) override;
    void extend_to(std::int64_t length) override;
    void close() override;
    void try_set_permissions(unsigned mode) override;
    void try_set_times(std::int64_t seconds, long nanoseconds) override;

private:
    int descriptor_;
    QString path_;
    std::int64_t end_ = 0;
};

// The components of a member name that the destination rule accepted, split where the
// platform separates names: at "/" here, at "/" and "\\" on Windows ("dir\\win.txt" is one
// file name on Linux and macOS, as GNU tar writes it). "." and empty components are dropped.
QStringList member_name_components(const QString& member_name);

// The name a component is written under: itself where names are bytes; on Windows, whose names
// are UTF-16 text, a byte that is not UTF-8 (a lone surrogate) becomes U+FFFD.
QString name_on_disk(const QString& component);

// Writes below one folder without ever leaving it. Parents are created and entered one
// component at a time; a link already on disk is followed only while it leads to a place
// inside the folder, a link standing where a file is written is refused, and only folders
// and regular files are ever made. Nothing can redirect a write between the destination
// check and the write itself.
class OutputTree final : public ExtractOutput {
public:
    // archive_path is the archive being read: an entry that would land on it is refused,
    // so extracting into the archive's own folder cannot empty the archive.
    explicit OutputTree(const QString& resolved_base, const QString& archive_path = QString());
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;
    ~OutputTree() override;

    const QString& base() const { return base_; }
    const OutputTree* disk() const override { return this; }

    // Where components (below the base) lead once the links on disk are followed, the last
    // component's too; nothing when that lies outside the base. Creates nothing.
    std::optional<QString> resolve(const QStringList& components) const;

    void make_directory(const QStringList& components) override;
    void make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds) override;
    // Creates the file's missing parents, then creates the file or replaces an existing one.
    // Two entries whose different names the file system takes for one file (letter case on
    // some systems, names it cannot hold on others) are refused rather than merged.
    OutputFile create_file(const QStringList& components);
    std::unique_ptr<EntryFile> open_file(const QStringList& components) override;
    void make_parents(const QStringList& components) override;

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
    // What the platform keeps open between entries (output_tree_posix.cpp, output_tree_win.cpp).
    struct Native;
    std::unique_ptr<Native> native_;
};

// Where an entry led outside the output folder: the rule's refusal, with the name as stored.
[[noreturn]] void refuse_outside(const QString& member_name);
// Two entries whose different names the file system takes for one file: the later one.
[[noreturn]] void refuse_merge(const QStringList& components);

}  // namespace zip_service
