/*
 * Computes a 64-bit SipHash-2-4 digest under a two-word key. Bytes gather in tail_ across add()
 * calls, and each full eight pass through word(), so how the input is split does not change the
 * result.
 */
#include "extract/keyed_digest.h"

#include <QRandomGenerator>

#include <bit>

namespace zip_service {

SipHash::Key SipHash::random_key()
{
    Key key;
    for (std::uint64_t& word : key)
        word = QRandomGenerator::system()->generate64();
    return key;
}

SipHash::SipHash(const Key& key)
    : v0_(key[0] ^ 0x736f6d6570736575ull),
      v1_(key[1] ^ 0x646f72616e646f6dull),
      v2_(key[0] ^ 0x6c7967656e657261ull),
      v3_(key[1] ^ 0x7465646279746573ull)
{
}

void SipHash::add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The 11th byte has length_ 10, so it lands 16 bits up.
        tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * (length_ % 8));
        if (++length_ % 8 == 0) {
            word(tail_);
            tail_ = 0;
        }
    }
}

void SipHash::add_component(const QString& component)
{
    add(component.utf16(), static_cast<std::size_t>(component.size()) * sizeof(char16_t));
    // Without the zero unit, "ab", "c" and "a", "bc" would digest alike.
    const char16_t separator = 0;
    add(&separator, sizeof separator);
}

std::uint64_t SipHash::finish() const
{
    // Finishing a copy leaves this state open to further add() calls.
    SipHash last = *this;
    // tail_ holds at most seven bytes here, leaving the top byte free for the length.
    last.word(last.tail_ | (static_cast<std::uint64_t>(last.length_ & 0xFF) << 56));
    last.v2_ ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        last.round();
    const std::uint64_t value = last.v0_ ^ last.v1_ ^ last.v2_ ^ last.v3_;
    // Zero is never returned; it becomes 1.
    return value == 0 ? 1 : value;
}

void SipHash::round()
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

void SipHash::word(std::uint64_t m)
{
    v3_ ^= m;
    round();
    round();
    v0_ ^= m;
}

}  // namespace zip_service
