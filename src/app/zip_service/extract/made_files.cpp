/*
 * Remembers the files a job made: for each device, a table from file number to a digest of the
 * name. A file is recorded once it is made, and looked up again before something replaces it.
 * Digests compare only within one object, since its key is drawn on construction.
 */
#include "extract/made_files.h"

#include "extract/keyed_digest.h"
#include "extract/output_tree.h"

namespace zip_service {

MadeFiles::MadeFiles() : key_(SipHash::random_key()) { }

// Each step can be undone (a shift folded in, a product with an odd number), so two file numbers
// never spread to one value.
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

// Adding a device may move the tables already held, so a returned reference lasts only until
// another device is added.
MadeFiles::Tables& MadeFiles::tables_for(const FileIdentity& identity)
{
    for (Device& device : devices_)
        if (device.first == identity.device)
            return device.second;
    devices_.emplace_back();
    devices_.back().first = identity.device;
    return devices_.back().second;
}

void MadeFiles::record(const FileIdentity& identity, const QStringList& components)
{
    Tables& tables = tables_for(identity);
    const std::uint64_t name = digest(components);
    // A file number met again takes the newer name, so no file has two slots.
    if (Slot* slot = tables.find(spread(identity.file), [&](const Slot& slot) { return slot.file == identity.file; }))
        slot->digest = name;
    else
        tables.add({identity.file, name});
}

MadeFiles::Found MadeFiles::take(const FileIdentity& identity, const QStringList& components)
{
    Tables& tables = tables_for(identity);
    Slot* slot = tables.find(spread(identity.file), [&](const Slot& slot) { return slot.file == identity.file; });
    if (!slot)
        return Found::NotMade;
    // The slot stays, since the first file has not been replaced.
    if (slot->digest != digest(components))
        return Found::OtherName;
    tables.erase(slot);
    return Found::SameName;
}

}  // namespace zip_service
