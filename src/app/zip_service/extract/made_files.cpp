#include "extract/made_files.h"

#include "extract/output_tree.h"

#include <QRandomGenerator>

#include <bit>
#include <cstring>

namespace zip_service {

namespace {

// SipHash-2-4: a keyed digest whose outputs an archive cannot steer without the key.
class SipHash {
public:
    explicit SipHash(const std::array<std::uint64_t, 2>& key)
        : v0_(key[0] ^ 0x736f6d6570736575ull), v1_(key[1] ^ 0x646f72616e646f6dull),
          v2_(key[0] ^ 0x6c7967656e657261ull), v3_(key[1] ^ 0x7465646279746573ull)
    {
    }

    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * (length_ % 8));
            if (++length_ % 8 == 0) {
                word(tail_);
                tail_ = 0;
            }
        }
    }

    std::uint64_t finish()
    {
        word(tail_ | (static_cast<std::uint64_t>(length_ & 0xFF) << 56));
        v2_ ^= 0xFF;
        for (int i = 0; i < 4; ++i)
            round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round()
    {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13) ^ v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17) ^ v2_;
        v2_ = std::rotl(v2_, 32);
    }

    void word(std::uint64_t m)
    {
        v3_ ^= m;
        round();
        round();
        v0_ ^= m;
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

constexpr std::size_t kFirstSize = 64;

std::size_t home(std::uint64_t spread_file, std::size_t size)
{
    return static_cast<std::size_t>(spread_file % size);
}

}  // namespace

MadeFiles::MadeFiles()
{
    for (std::uint64_t& word : key_)
        word = QRandomGenerator::system()->generate64();
}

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
    // A component never holds NUL, so NUL between them keeps a/bc and ab/c apart.
    for (const QString& component : components) {
        hash.add(component.utf16(), static_cast<std::size_t>(component.size()) * sizeof(char16_t));
        const char16_t separator = 0;
        hash.add(&separator, sizeof separator);
    }
    const std::uint64_t value = hash.finish();
    return value == 0 ? 1 : value;  // 0 marks a free slot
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
