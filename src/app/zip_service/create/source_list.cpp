/*
 * Packs the names end to end in one byte array and finds each again by offset and length. Roots
 * are added first, since an entry refers to its root by the index add_root() returned. Views
 * handed out point into the shared array, so a later add() can invalidate them.
 */
#include "create/source_list.h"

#include "zip_service/paths.h"

#include <QDir>

#include <algorithm>

namespace zip_service {

std::uint32_t SourceList::add_root(const QString& path)
{
    roots_ << path;
    return static_cast<std::uint32_t>(roots_.size() - 1);
}

void SourceList::add(std::uint32_t root, QByteArrayView name, std::size_t root_name_size, bool directory)
{
    entries_.push_back({names_.size(), static_cast<std::uint32_t>(name.size()), root,
                        static_cast<std::uint32_t>(root_name_size), directory});
    names_.insert(names_.end(), name.begin(), name.end());
}

QByteArrayView SourceList::name(std::size_t i) const
{
    const Entry& entry = entries_[i];
    return QByteArrayView(names_.data() + entry.offset, entry.size);
}

QByteArrayView SourceList::relative(std::size_t i) const
{
    const Entry& entry = entries_[i];
    // For "docs/a.txt" with a root name of 4 bytes, slicing at 5 gives "a.txt"; "docs" alone has
    // nothing to slice and ends here.
    if (entry.size <= entry.root_name_size)
        return {};
    return name(i).sliced(entry.root_name_size + 1);
}

QString SourceList::shown_path(std::size_t i) const
{
    const QByteArrayView below = relative(i);
    const QString path = below.isEmpty() ? root_path(i) : join_path(root_path(i), decode_path(below));
    return QDir::toNativeSeparators(path);
}

bool is_utf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

bool is_ascii(QByteArrayView bytes)
{
    // Without the cast, a byte such as 0xC3 is negative where char is signed and would pass as
    // ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace zip_service
