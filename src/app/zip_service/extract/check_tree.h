#pragma once

// The output of a check (test_archive): the tree that extraction would leave below the output
// folder, kept without writing it, so that the check runs extraction's own loops and refuses
// what writing would refuse, with writing's message and the same entry named: a file where a
// folder goes or a folder where a file is, two names that the platform takes for one file, a
// name or a path longer than it takes, a file larger than it writes. What lies in the output
// folder already is not looked at (writing may then meet a link or a file there).

#include "extract/extract_output.h"
#include "extract/keyed_digest.h"
#include "extract/spread_tables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zip_service {

// Shown one entry's components and whether it is a folder; false stops the walk.
using EntryVisitor = std::function<bool(const QStringList& components, bool folder)>;
// Shows the visitor the archive's entries in the order they reach the output, as the job's own
// loop splits their names. Read again from the archive, and only to confirm a refusal.
using EntryWalk = std::function<void(const EntryVisitor& visit)>;

// What the platform takes below one output folder.
struct OutputLimits {
    qsizetype longest_name = 255;  // in the units name_length counts
    qsizetype longest_path = 0;  // the whole native path, in UTF-16 units; 0: no limit
    std::int64_t largest_file = INT64_MAX;  // the largest size a file there can have
    QString existing_folder;  // the nearest folder of the output's that exists (may be none)
};

class CheckTree final : public ExtractOutput {
public:
    // base names the output folder in messages; the limits are those of the file system that
    // would hold it (the archive's, beside which it is made).
    CheckTree(QString base, const QString& archive_path, EntryWalk earlier_entries);
    CheckTree(QString base, OutputLimits limits, EntryWalk earlier_entries);

    const OutputTree* disk() const override { return nullptr; }
    const OutputLimits& limits() const { return limits_; }

    void make_directory(const QStringList& components, std::int64_t seconds, long nanoseconds) override;
    void make_directory(const QStringList& components) override;
    std::unique_ptr<EntryFile> open_file(const QStringList& components) override;
    void make_parents(const QStringList& components) override;

    // The path that messages show for the first count components.
    QString path_of(const QStringList& components, qsizetype count) const;

private:
    // A name as the tree keeps it: keyed digests of the path in the form the file system tells
    // names apart (merged_name) and, for a file, of the names as stored.
    struct Place {
        std::uint64_t path = 0;  // 0: free
        std::uint64_t name = 0;  // 0: a folder
    };
    struct PlaceTraits {
        static std::uint64_t spread(const Place& place) { return place.path; }
        static bool taken(const Place& place) { return place.path != 0; }
    };

    enum class Earlier { Nothing, File, Folder };

    // Makes the folders of the first count components that are missing, refusing as writing
    // would; returns the hash of their path, ready for one more component.
    SipHash enter(const QStringList& components, qsizetype count);
    Place* find(std::uint64_t path);
    void insert(const Place& place);
    // What the earlier entries left at the path that the first count components name, read
    // again from the archive: the exact answer behind a digest that matched.
    Earlier earlier_at(const QStringList& components, qsizetype count, QStringList* file_name = nullptr) const;

    QString base_;
    OutputLimits limits_;
    EntryWalk earlier_entries_;
    SipHash::Key key_;
    SpreadTables<Place, PlaceTraits> places_;
    std::uint64_t entries_ = 0;  // the entries taken so far
};

// The platform's halves (check_tree_posix.cpp, check_tree_win.cpp).

OutputLimits output_limits(const QString& base, const QString& archive_path);
// The form in which the file system tells one name from another.
QString merged_name(const QString& component);
// The length that the platform's name limit counts.
qsizetype name_length(const QString& component);
// The native path's length as longest_path counts it.
qsizetype path_length(const QString& path);
// Writing's refusals, each as the system reports it for the path.
[[noreturn]] void refuse_file_on_the_way(const QString& path);  // a file where a folder goes
[[noreturn]] void refuse_folder_in_place(const QString& path);  // a folder where a file goes
[[noreturn]] void refuse_long_name(const QString& path, const QString& component, const OutputLimits& limits,
                                   bool folder);
[[noreturn]] void refuse_long_path(const QString& path, bool folder);
[[noreturn]] void refuse_seek_past_largest(const QString& path);
[[noreturn]] void refuse_write_past_largest(const QString& path);

}  // namespace zip_service
