#pragma once

// Open addressing for what a job keeps of each entry, a few dozen bytes each for a million
// entries: linear probing over 64 tables chosen by the top six bits of a slot's spread key (64
// well-mixed bits), each growing by half when nine tenths of it are taken, so that growing one
// never doubles the memory held. Slot {} is a free place; Traits gives a slot's spread key
// (`static std::uint64_t spread(const Slot&)`) and whether it is taken
// (`static bool taken(const Slot&)`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service {

template <class Slot, class Traits> class SpreadTables {
public:
    // The taken slot at spread's places that same picks, or nullptr.
    template <class Same> Slot* find(std::uint64_t spread, Same same)
    {
        Table& table = table_of(spread);
        const std::size_t size = table.places.size();
        if (size == 0)
            return nullptr;
        for (std::size_t at = home(spread, size); Traits::taken(table.places[at]); at = next(at, size)) {
            if (same(table.places[at]))
                return &table.places[at];
        }
        return nullptr;
    }

    // Puts slot in a free place; the caller knows that none of its key is there.
    void add(const Slot& slot)
    {
        const std::uint64_t spread = Traits::spread(slot);
        Table& table = table_of(spread);
        if ((table.used + 1) * 10 > table.places.size() * 9)
            grow(table);
        const std::size_t size = table.places.size();
        std::size_t at = home(spread, size);
        while (Traits::taken(table.places[at]))
            at = next(at, size);
        table.places[at] = slot;
        ++table.used;
    }

    // Frees a slot that find gave. Backward-shift deletion: the slots after it that could
    // have stood in its place move up, so that no search stops short at the hole.
    void erase(Slot* slot)
    {
        Table& table = table_of(Traits::spread(*slot));
        const std::size_t size = table.places.size();
        std::size_t gap = static_cast<std::size_t>(slot - table.places.data());
        for (std::size_t later = next(gap, size); Traits::taken(table.places[later]); later = next(later, size)) {
            const std::size_t wanted = home(Traits::spread(table.places[later]), size);
            // Movable when its home does not lie cyclically in (gap, later].
            const bool movable = gap <= later ? (wanted <= gap || wanted > later) : (wanted <= gap && wanted > later);
            if (movable) {
                table.places[gap] = table.places[later];
                gap = later;
            }
        }
        table.places[gap] = Slot {};
        --table.used;
    }

private:
    struct Table {
        std::vector<Slot> places;
        std::size_t used = 0;
    };
    static constexpr std::size_t kTables = 64;
    static constexpr std::size_t kFirstSize = 64;

    Table& table_of(std::uint64_t spread) { return tables_[spread >> 58]; }
    static std::size_t home(std::uint64_t spread, std::size_t size) { return static_cast<std::size_t>(spread % size); }
    static std::size_t next(std::size_t at, std::size_t size) { return at + 1 == size ? 0 : at + 1; }

    static void grow(Table& table)
    {
        std::vector<Slot> old;
        old.swap(table.places);
        table.places.assign(old.empty() ? kFirstSize : old.size() + old.size() / 2, Slot {});
        const std::size_t size = table.places.size();
        for (const Slot& kept : old) {
            if (!Traits::taken(kept))
                continue;
            std::size_t at = home(Traits::spread(kept), size);
            while (Traits::taken(table.places[at]))
                at = next(at, size);
            table.places[at] = kept;
        }
    }

    std::array<Table, kTables> tables_;
};

}  // namespace zip_service
