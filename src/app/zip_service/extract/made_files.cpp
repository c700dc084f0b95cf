#include "extract/made_files.h"

#include "extract/keyed_digest.h"
#include "extract/output_tree.h"

namespace zip_service {

namespace {

constexpr std::size_t kFirstSize = 64;

std::size_t home(std::uint64_t spread_file, std::size_t size)
{
    return static_cast<std::size_t>(spread_file % size);
}

}  // namespace

MadeFiles::MadeFiles() : key_(SipHash::random_key()) { }

std::uint64_t MadeFiles::spread(std::uint64_t file)
{
    // A fixed mix suffices here: file numbers come from the file system, not from the archive.
    file ^= file >> 33;
    file *= 0xff51afd7ed558ccdull;
    file ^= file >> 33;
    file *= 0xc4ceb9fe1a85ec53ull;
    return file ^ (file >> 33);
}

std::uint64_t MadeFiles::digest(const QStringList& components) const
{
    SipHash hash(key_);
    for (const QString& component : components)
        hash.add_component(component);
    return hash.finish();  // never 0, which marks a free slot
}

MadeFiles::Table& MadeFiles::table_for(const FileIdentity& identity)
{
    for (Device& device : devices_)
        if (device.first == identity.device)
            return device.second[spread(identity.file) >> 58];
    devices_.emplace_back();
    devices_.back().first = identity.device;
    return devices_.back().second[spread(identity.file) >> 58];
}

void MadeFiles::record(const FileIdentity& identity, const QStringList& components)
{
    Table& table = table_for(identity);
    if ((table.used + 1) * 10 > table.places.size() * 9) {
        std::vector<Slot> old;
        old.swap(table.places);
        table.places.assign(old.empty() ? kFirstSize : old.size() + old.size() / 2, Slot {});
        for (const Slot& slot : old) {
            if (slot.digest == 0)
                continue;
            std::size_t at = home(spread(slot.file), table.places.size());
            while (table.places[at].digest != 0)
                at = at + 1 == table.places.size() ? 0 : at + 1;
            table.places[at] = slot;
        }
    }
    const std::size_t size = table.places.size();
    std::size_t at = home(spread(identity.file), size);
    while (table.places[at].digest != 0 && table.places[at].file != identity.file)
        at = at + 1 == size ? 0 : at + 1;
    if (table.places[at].digest == 0)
        ++table.used;
    table.places[at] = {identity.file, digest(components)};
}

MadeFiles::Found MadeFiles::take(const FileIdentity& identity, const QStringList& components)
{
    Table& table = table_for(identity);
    const std::size_t size = table.places.size();
    if (size == 0)
        return Found::NotMade;
    std::size_t at = home(spread(identity.file), size);
    while (table.places[at].digest != 0 && table.places[at].file != identity.file)
        at = at + 1 == size ? 0 : at + 1;
    if (table.places[at].digest == 0)
        return Found::NotMade;
    if (table.places[at].digest != digest(components))
        return Found::OtherName;
    // Backward-shift deletion: the places after it that could have stood here move up.
    std::size_t gap = at;
    for (std::size_t next = gap + 1 == size ? 0 : gap + 1; table.places[next].digest != 0;
         next = next + 1 == size ? 0 : next + 1) {
        const std::size_t wanted = home(spread(table.places[next].file), size);
        // Movable when its home does not lie cyclically in (gap, next].
        const bool movable = gap <= next ? (wanted <= gap || wanted > next) : (wanted <= gap && wanted > next);
        if (movable) {
            table.places[gap] = table.places[next];
            gap = next;
        }
    }
    table.places[gap] = Slot {};
    --table.used;
    return Found::SameName;
}

}  // namespace zip_service
