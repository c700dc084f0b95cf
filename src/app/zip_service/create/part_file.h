#pragma once

// The archive being written: the target's whole name followed by ".part", in the target's
// folder, put in place by one rename. A part file that a running job holds is not a
// leftover: each job locks the one it creates, and renames or removes only that one.

#include <QString>

#include <cstdint>

namespace zip_service {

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
