#include "extract/check_tree.h"

#include "common/system_error.h"
#include "extract/output_tree.h"
#include "zip_service/paths.h"

#include <cerrno>

// Why digests cannot change a verdict. The tree keeps, for each folder and file, 16 bytes:
// keyed digests of its path and of its stored name, under a key drawn for the job, so an
// archive cannot choose names whose digests meet. A digest that matches is never taken as the
// answer: before a refusal the archive's names are read again (earlier_at) and the refusal
// stands only when an earlier entry really left a file or a folder there, so a collision never
// refuses an archive that extracts. A collision can hide a refusal only when a real conflict
// and a collision fall on the same place: the check then passes where writing refuses, and
// writing, which looks at the disk and never at these digests, still refuses that entry, so
// nothing is lost. Either needs two of the job's names to share 64 keyed bits.

namespace zip_service {

namespace {

// Content that is not kept: only where it would end, against the largest file.
class CheckedFile final : public EntryFile {
public:
    CheckedFile(const CheckTree& tree, QStringList components) : tree_(tree), components_(std::move(components)) { }

    void write(const void*, std::size_t length) override
    {
        const std::int64_t largest = tree_.limits().largest_file;
        if (length > 0 && (end_ >= largest || length > static_cast<std::uint64_t>(largest - end_)))
            refuse_write_past_largest(path());
        end_ += static_cast<std::int64_t>(length);
    }

    void write_at(const void* data, std::size_t length, std::int64_t offset) override
    {
        if (offset != end_) {
            if (offset > tree_.limits().largest_file)
                refuse_seek_past_largest(path());
            end_ = offset;
        }
        write(data, length);
    }

    void extend_to(std::int64_t length) override
    {
        if (length > end_ && length > tree_.limits().largest_file)
            refuse_write_past_largest(path());
    }

    void close() override { }
    void try_set_permissions(unsigned) override { }
    void try_set_times(std::int64_t, long) override { }

private:
    QString path() const { return tree_.path_of(components_, components_.size()); }

    const CheckTree& tree_;
    QStringList components_;
    std::int64_t end_ = 0;
};

}  // namespace

CheckTree::CheckTree(QString base, const QString& archive_path, EntryWalk earlier_entries)
    : CheckTree(base, output_limits(base, archive_path), std::move(earlier_entries))
{
}

CheckTree::CheckTree(QString base, OutputLimits limits, EntryWalk earlier_entries)
    : base_(std::move(base)), limits_(limits), earlier_entries_(std::move(earlier_entries)), key_(SipHash::random_key())
{
}

QString CheckTree::path_of(const QStringList& components, qsizetype count) const
{
    QString path = base_;
    for (qsizetype i = 0; i < count; ++i)
        path = join_path(path, name_on_disk(components.at(i)));
    return path;
}

SipHash CheckTree::enter(const QStringList& components, qsizetype count)
{
    SipHash hash(key_);
    for (qsizetype i = 0; i < count; ++i) {
        hash.add_component(merged_name(components.at(i)));
        const std::uint64_t path = hash.finish();
        if (const Place* place = find(path)) {
            if (place->name != 0 && earlier_at(components, i + 1) == Earlier::File)
                refuse_file_on_the_way(path_of(components, i + 1));
            continue;
        }
        if (name_length(components.at(i)) > limits_.longest_name)
            refuse_long_name(path_of(components, i + 1), components.at(i), limits_, true);
        if (limits_.longest_path > 0 && path_length(path_of(components, i + 1)) > limits_.longest_path)
            refuse_long_path(path_of(components, i + 1), true);
        insert({path, 0});
    }
    return hash;
}

void CheckTree::make_directory(const QStringList& components, std::int64_t, long)
{
    make_directory(components);
}

void CheckTree::make_directory(const QStringList& components)
{
    enter(components, components.size());
    ++entries_;
}

void CheckTree::make_parents(const QStringList& components)
{
    if (!components.isEmpty())
        enter(components, components.size() - 1);
}

std::unique_ptr<EntryFile> CheckTree::open_file(const QStringList& components)
{
    if (components.isEmpty())
        throw_file_system_error(EISDIR, base_);
    const qsizetype count = components.size();
    SipHash hash = enter(components, count - 1);
    hash.add_component(merged_name(components.last()));
    const std::uint64_t path = hash.finish();
    // The stored name's own digest, where the file system would take it in another form.
    std::uint64_t name = path;
    for (const QString& component : components) {
        if (merged_name(component) != component) {
            SipHash exact(key_);
            for (const QString& part : components)
                exact.add_component(part);
            name = exact.finish();
            break;
        }
    }
    if (Place* place = find(path)) {
        if (place->name == 0) {
            if (earlier_at(components, count) == Earlier::Folder)
                refuse_folder_in_place(path_of(components, count));
        } else if (place->name != name) {
            QStringList earlier;
            if (earlier_at(components, count, &earlier) == Earlier::File && earlier != components)
                refuse_merge(components);
        }
    } else {
        if (name_length(components.last()) > limits_.longest_name)
            refuse_long_name(path_of(components, count), components.last(), limits_, false);
        if (limits_.longest_path > 0 && path_length(path_of(components, count)) > limits_.longest_path)
            refuse_long_path(path_of(components, count), false);
        insert({path, name});
    }
    ++entries_;
    return std::make_unique<CheckedFile>(*this, components);
}

CheckTree::Place* CheckTree::find(std::uint64_t path)
{
    return places_.find(path, [path](const Place& place) { return place.path == path; });
}

void CheckTree::insert(const Place& place)
{
    places_.add(place);
}

CheckTree::Earlier CheckTree::earlier_at(const QStringList& components, qsizetype count, QStringList* file_name) const
{
    QStringList wanted;
    for (qsizetype i = 0; i < count; ++i)
        wanted << merged_name(components.at(i));
    Earlier found = Earlier::Nothing;
    std::uint64_t seen = 0;
    if (earlier_entries_) {
        earlier_entries_([&](const QStringList& entry, bool folder) {
            if (seen++ >= entries_)
                return false;
            if (entry.size() < wanted.size())
                return true;
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                if (merged_name(entry.at(i)) != wanted.at(i))
                    return true;
            }
            if (folder || entry.size() > wanted.size()) {
                found = Earlier::Folder;
                return false;
            }
            found = Earlier::File;
            if (file_name)
                *file_name = entry;
            return false;
        });
    }
    return found;
}

}  // namespace zip_service
