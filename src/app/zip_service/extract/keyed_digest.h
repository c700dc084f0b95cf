#pragma once

// SipHash-2-4 under a key drawn for one job: a digest of names that an archive cannot steer,
// since it cannot know the key, so no archive can arrange two names with one digest.

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

namespace zip_service {

class SipHash {
public:
    using Key = std::array<std::uint64_t, 2>;

    // A key from the system's random source.
    static Key random_key();

    explicit SipHash(const Key& key);

    void add(const void* data, std::size_t size);
    // One path component and the NUL after it: a component never holds NUL, so a/bc and ab/c
    // stay apart. A copy of the hash taken after each component digests that prefix.
    void add_component(const QString& component);
    // Never 0, which tables keep for a free place.
    std::uint64_t finish() const;

private:
    void round();
    void word(std::uint64_t m);

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace zip_service
