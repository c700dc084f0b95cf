#pragma once

// The archive being written: the target's whole name followed by ".part", in the target's
// folder, put in place by one rename. A part file that a running job holds is not a
// leftover: each job locks the one it creates, and renames or removes only that one.

#include "zip_service/errors.h"

#include <QDir>
#include <QString>

#include <cstdint>

namespace zip_service {

// Another running job holds the part file: it is making the same archive.
[[noreturn]] inline void refuse_held(const QString& part)
{
    QString output = part;
    output.chop(5);  // ".part"
    throw InvalidInputError(QStringLiteral("다른 작업이 같은 압축 파일을 만들고 있습니다:\n") +
                            QDir::toNativeSeparators(output));
}

class PartFile {
public:
    // Removes a leftover of an earlier job, then creates the part file; a part file that
    // another running job holds refuses the job. Raises FileSystemError or InvalidInputError.
    explicit PartFile(const QString& part);
    // Removes the part file unless it was committed, and only if it is still this job's.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // A descriptor for the writer, which closes it; the part file stays locked meanwhile.
    int take_descriptor();

    // Renames the part file onto output; fails if the file at the part's name is not the
    // one this job created.
    void commit(const QString& output);

private:
    bool is_still_ours() const;

    QString part_;
    int lock_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool committed_ = false;
};

}  // namespace zip_service
