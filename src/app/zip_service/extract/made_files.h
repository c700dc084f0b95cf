#pragma once

// The files one extraction made, so that a file system that takes two different names for
// one file is caught when the second would replace the first. A job of a million files keeps
// this for each of them, so a file costs 16 bytes and a share of free room: its number on
// its device and a digest of its name under a key drawn for the job, which no archive can
// know and so cannot arrange two names with one digest.

#include "extract/spread_tables.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zip_service {

struct FileIdentity;

class MadeFiles {
public:
    MadeFiles();

    // The file at identity was made under components.
    void record(const FileIdentity& identity, const QStringList& components);

    enum class Found { NotMade, SameName, OtherName };
    // Whether this job made the file at identity, and under which name; a file made under
    // components is forgotten, since it is about to be replaced.
    Found take(const FileIdentity& identity, const QStringList& components);

private:
    struct Slot {
        std::uint64_t file = 0;
        std::uint64_t digest = 0;  // 0: free
    };
    struct SlotTraits {
        static std::uint64_t spread(const Slot& slot) { return MadeFiles::spread(slot.file); }
        static bool taken(const Slot& slot) { return slot.digest != 0; }
    };
    // The files of a device, spread by their number.
    using Tables = SpreadTables<Slot, SlotTraits>;
    using Device = std::pair<std::uint64_t, Tables>;

    std::uint64_t digest(const QStringList& components) const;
    Tables& tables_for(const FileIdentity& identity);
    static std::uint64_t spread(std::uint64_t file);

    std::array<std::uint64_t, 2> key_ {};
    std::vector<Device> devices_;
};

}  // namespace zip_service
