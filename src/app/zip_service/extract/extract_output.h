#pragma once

// Where extraction puts what it reads. Writing and checking run the same loops over an
// archive's entries; only the output differs: the output tree writes below the output folder,
// the check tree (check_tree.h) keeps what that folder would hold and refuses what writing
// would refuse, with the same message.

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip_service {

class OutputTree;

// One entry's content on its way out; every failure raises the error writing raises.
class EntryFile {
public:
    virtual ~EntryFile() = default;

    virtual void write(const void* data, std::size_t length) = 0;
    virtual void write_at(const void* data, std::size_t length, std::int64_t offset) = 0;
    // Grows the file to length (a sparse member ending in a hole).
    virtual void extend_to(std::int64_t length) = 0;
    virtual void close() = 0;

    // Failures are ignored: the data is what matters.
    virtual void try_set_permissions(unsigned mode) = 0;
    virtual void try_set_times(std::int64_t seconds, long nanoseconds) = 0;
};

class ExtractOutput {
public:
    virtual ~ExtractOutput() = default;

    // The tree on disk whose links the destination rule follows; none when nothing is written.
    virtual const OutputTree* disk() const = 0;

    // Creates the folder and its missing parents (an existing folder is fine), then sets its
    // times; failing to set them is ignored.
    virtual void make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds) = 0;
    virtual void make_directory(const QStringList& components) = 0;
    // Creates the file's missing parents, then the file, or replaces the one this job or an
    // earlier one left there.
    virtual std::unique_ptr<EntryFile> open_file(const QStringList& components) = 0;
    // Only the missing parents of a file (what stays of an entry refused after them).
    virtual void make_parents(const QStringList& components) = 0;
};

}  // namespace zip_service
