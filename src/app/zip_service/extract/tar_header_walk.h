#pragma once

// One entry's header blocks, followed by libarchive's own rules as the bytes stream past on
// their way to libarchive, so that a check can tell which header libarchive parsed without
// keeping what it read: a chain of extension blocks or a sparse map of any length costs
// the same few hundred bytes.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zip_service {

// The header blocks that libarchive read for one entry, as far as a check needs them.
struct EntryHeader {
    // The type flag of the entry's own header ('0' for an old-style NUL), or 0 when the
    // blocks libarchive read could not be followed to the entry's data exactly.
    char type = 0;
    // The name of a GNU volume label standing in front of the entry: libarchive passes over
    // it silently, so the label is only seen here.
    std::optional<QByteArray> volume_label;
    // The names stored in GNU long-name bodies and pax records (path, GNU.sparse.name), as
    // their bytes: libarchive hands pax names on only after its UTF-8 conversion, which
    // rewrites some byte sequences.
    std::vector<QByteArray> stored_names;
    // The entry's own header block's name field, and with a POSIX header's prefix the two
    // joined: where libarchive read a name in a code page, these are the bytes it read.
    std::vector<QByteArray> header_names;
};

class TarHeaderWalk {
public:
    // A new entry's header begins with the next byte fed.
    void start();
    // Bytes the walk cannot see (they were no longer held): it fails.
    void fail() { stage_ = Stage::Failed; }
    void feed(const std::uint8_t* data, std::size_t size);
    // What the walk found, given that libarchive's reading ended length bytes after the start.
    EntryHeader finish(std::int64_t length);

private:
    enum class Stage { Header, Body, Padding, ExtensionBlocks, Map, Done, Failed };
    enum class Record { Length, Key, Value, Skip };

    void take_block();
    void main_header_done();
    void feed_body(const std::uint8_t* data, std::size_t size);
    void feed_map(const std::uint8_t* data, std::size_t size);
    void start_map(std::int64_t start);

    Stage stage_ = Stage::Header;
    std::int64_t at_ = 0;  // bytes fed since start()
    std::array<std::uint8_t, 512> block_ {};
    std::size_t filled_ = 0;
    int blocks_in_front_ = 0;

    // An extension header's body.
    char body_type_ = 0;
    std::int64_t body_left_ = 0;
    std::int64_t padding_left_ = 0;
    Stage after_padding_ = Stage::Header;
    // pax records, one byte at a time.
    Record record_ = Record::Length;
    std::int64_t record_left_ = 0;  // bytes of the record still to come, once its length is read
    QByteArray key_;
    QByteArray value_;
    bool long_name_ended_ = false;
    int pax_headers_ = 0;
    bool sparse_map_announced_ = false;

    // The GNU 1.0 sparse maps in the data area: lines of decimal numbers, the first the count of
    // offset and size pairs, each map padded to whole blocks.
    int maps_left_ = 0;
    std::int64_t map_start_ = 0;
    std::int64_t numbers_left_ = 0;
    bool count_read_ = false;
    int line_length_ = 0;
    bool line_comment_ = false;
    bool line_bad_ = false;
    std::int64_t number_ = 0;

    char own_type_ = 0;
    // Where libarchive may have stopped: after the entry's own header (and its extension
    // blocks), and after each sparse map it read from the data area.
    std::vector<std::int64_t> ends_;
    EntryHeader found_;
};

}  // namespace zip_service
