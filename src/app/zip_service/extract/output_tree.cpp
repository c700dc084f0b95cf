// What the POSIX and Windows output trees share; the platform halves are in
// output_tree_posix.cpp and output_tree_win.cpp.

#include "extract/output_tree.h"

#include "common/platform.h"
#include "common/system_error.h"
#include "zip_service/codec/byte_stream.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QDir>

#include <cerrno>

namespace zip_service {

// Closes what neither close() nor a move has taken away. A failure goes unreported here; only
// close() raises it.
OutputFile::~OutputFile()
{
    if (descriptor_ >= 0)
        close_descriptor(descriptor_);
}

void OutputFile::close()
{
    const int descriptor = descriptor_;
    // Cleared before the result is known: if close throws, the destructor must not close the same
    // number again, which may by then belong to another file.
    descriptor_ = -1;
    if (descriptor >= 0 && close_descriptor(descriptor) != 0)
        throw_file_system_error(errno, path_);
}

void OutputFile::write(const void* data, std::size_t length)
{
    if (const int error = codec::write_all(descriptor_, data, length))
        throw_file_system_error(error, path_);
    // Moves only after the whole write succeeded; write_at reads it as the descriptor's current
    // position.
    end_ += static_cast<std::int64_t>(length);
}

void OutputFile::write_at(const void* data, std::size_t length, std::int64_t offset)
{
    // Writes that follow on need no seek: after 100 bytes from the start, offset 100 writes
    // straight on, while offset 300 seeks first.
    if (offset != end_) {
        if (!seek_descriptor(descriptor_, static_cast<std::uint64_t>(offset)))
            throw_file_system_error(errno, path_);
        end_ = offset;
    }
    write(data, length);
}

void OutputFile::extend_to(std::int64_t length)
{
    if (length > end_ && !truncate_descriptor(descriptor_, length))
        throw_file_system_error(errno, path_);
}

void OutputTree::refuse_archive_itself(const QString& path) const
{
    throw InvalidInputError(QStringLiteral("압축 파일 자신을 덮어쓰는 항목은 해제하지 않습니다:\n") +
                            QDir::toNativeSeparators(path));
}

// Entering a folder makes whatever is missing on the way. The descriptor enter returns on POSIX
// stays the tree's own, so it is not closed here.
void OutputTree::make_directory(const QStringList& components)
{
    enter(components, components.size());
}

std::unique_ptr<EntryFile> OutputTree::open_file(const QStringList& components)
{
    return std::make_unique<OutputFile>(create_file(components));
}

void OutputTree::make_parents(const QStringList& components)
{
    // An empty list has no parent and would give a count of -1. For a/b/c the count is 2, so a and
    // b are made but c is not.
    if (!components.isEmpty())
        enter(components, components.size() - 1);
}

QString OutputTree::path_of(const QStringList& components, qsizetype count) const
{
    QString path = base_;
    for (qsizetype i = 0; i < count; ++i)
        path = join_path(path, components.at(i));
    return path;
}

// Must run before the old file is removed, while its identity can still be read. A file that this
// job did not make passes and may be replaced.
void OutputTree::refuse_merge_into(const FileIdentity& existing, const QStringList& components)
{
    // The same name again: the file is replaced, and its identity may be given to another.
    if (made_.take(existing, components) == MadeFiles::Found::OtherName)
        refuse_merge(components);
}

// The identity comes from the open descriptor, so it is that of the file just made, whatever its
// path leads to.
void OutputTree::record(int descriptor, const QStringList& components)
{
    if (const std::optional<FileIdentity> identity = file_identity(descriptor))
        made_.record(*identity, components);
}

void refuse_outside(const QString& member_name)
{
    throw InvalidInputError(QStringLiteral("압축 해제 폴더 밖을 가리키는 경로가 포함되어 있습니다:\n") + member_name);
}

void refuse_merge(const QStringList& components)
{
    throw InvalidInputError(QStringLiteral("이름이 다른 항목과 같은 파일로 풀리게 되어 해제하지 않습니다.\n항목: ") +
                            components.join(QLatin1Char('/')));
}

}  // namespace zip_service
