#include "extract/tar_header_walk.h"

#include "common/tar_layout.h"

#include <algorithm>
#include <cstring>

namespace zip_service {

namespace {

constexpr auto kBlock = static_cast<std::int64_t>(TAR_BLOCK_SIZE);
// libarchive gives up after this many extension headers in front of one entry.
constexpr int kMostHeaders = 64;
// libarchive refuses a longer line in a sparse map.
constexpr int kLongestMapLine = 100;
// libarchive reads no longer name from a long-name body or a pax record.
constexpr qsizetype kLongestName = qsizetype {1} << 20;
// A body that libarchive would not read is not followed either.
constexpr std::int64_t kLongestBody = std::int64_t {1} << 40;

bool is_name_key(const QByteArray& key)
{
    return key == "path" || key == "GNU.sparse.name";
}

}  // namespace

void TarHeaderWalk::start()
{
    *this = TarHeaderWalk();
}

void TarHeaderWalk::feed(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        std::size_t used = 0;
        switch (stage_) {
        case Stage::Done:
        case Stage::Failed:
            at_ += static_cast<std::int64_t>(size);
            return;
        case Stage::Header:
        case Stage::ExtensionBlocks:
            used = std::min(size, TAR_BLOCK_SIZE - filled_);
            std::memcpy(block_.data() + filled_, data, used);
            filled_ += used;
            at_ += static_cast<std::int64_t>(used);
            if (filled_ == TAR_BLOCK_SIZE) {
                filled_ = 0;
                take_block();
            }
            break;
        case Stage::Body:
            used = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), body_left_));
            feed_body(data, used);
            at_ += static_cast<std::int64_t>(used);
            body_left_ -= static_cast<std::int64_t>(used);
            if (body_left_ == 0)
                stage_ = padding_left_ > 0 ? Stage::Padding : Stage::Header;
            break;
        case Stage::Padding:
            used = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), padding_left_));
            at_ += static_cast<std::int64_t>(used);
            padding_left_ -= static_cast<std::int64_t>(used);
            if (padding_left_ == 0)
                stage_ = after_padding_;
            if (padding_left_ == 0 && stage_ == Stage::Map)
                start_map(at_);
            break;
        case Stage::Map:
            // One byte at a time: a map is short next to the data it describes.
            used = 1;
            feed_map(data, 1);
            at_ += 1;
            break;
        }
        data += used;
        size -= used;
    }
}

void TarHeaderWalk::take_block()
{
    const unsigned char* block = block_.data();
    if (stage_ == Stage::ExtensionBlocks) {
        if (block[ustar::SPARSE_BLOCK_IS_EXTENDED.offset] == 0)
            main_header_done();
        return;
    }
    if (++blocks_in_front_ > kMostHeaders) {
        stage_ = Stage::Failed;
        return;
    }
    const char type = static_cast<char>(block[ustar::TYPE.offset]);
    if (type != 0 && std::strchr("AgKLXx", type) != nullptr) {
        const std::int64_t size = tar_number(block + ustar::SIZE.offset, ustar::SIZE.length);
        if (size < 0 || size > kLongestBody) {
            stage_ = Stage::Failed;
            return;
        }
        body_type_ = type;
        body_left_ = size;
        padding_left_ = static_cast<std::int64_t>(tar_padded_size(static_cast<std::uint64_t>(size))) - size;
        after_padding_ = Stage::Header;
        record_ = Record::Length;
        record_left_ = 0;
        key_.clear();
        value_.clear();
        if (type == 'x' || type == 'X')
            ++pax_headers_;
        if (type == 'L') {
            found_.stored_names.emplace_back();
            long_name_ended_ = false;
        }
        stage_ = size > 0 ? Stage::Body : (padding_left_ > 0 ? Stage::Padding : Stage::Header);
        return;
    }
    if (type == 'V') {
        const auto* label = reinterpret_cast<const char*>(block + ustar::NAME.offset);
        found_.volume_label = QByteArray(label, qstrnlen(label, ustar::NAME.length));
        return;
    }
    own_type_ = type == 0 ? '0' : type;
    const auto field = [block](TarField where) {
        const auto* text = reinterpret_cast<const char*>(block + where.offset);
        return QByteArray(text, qstrnlen(text, where.length));
    };
    const QByteArray name = field(ustar::NAME);
    found_.header_names = {name};
    if (std::memcmp(block + ustar::MAGIC.offset, "ustar\0", 6) == 0 && block[ustar::PREFIX.offset] != 0)
        found_.header_names.push_back(field(ustar::PREFIX) + '/' + name);
    // An old GNU sparse header may be followed by blocks that extend its map.
    const bool extended = std::memcmp(block + ustar::MAGIC.offset, "ustar  \0", ustar::MAGIC.length) == 0 &&
        block[ustar::GNU_SPARSE.offset] != 0 && block[ustar::GNU_IS_EXTENDED.offset] != 0;
    if (extended)
        stage_ = Stage::ExtensionBlocks;
    else
        main_header_done();
}

void TarHeaderWalk::main_header_done()
{
    ends_.push_back(at_);
    // libarchive reads a 1.0 sparse map from the data area when a pax header announced one;
    // it may read it once for each pax header in front of the entry.
    if (sparse_map_announced_ && pax_headers_ > 0) {
        maps_left_ = pax_headers_;
        stage_ = Stage::Map;
        start_map(at_);
        return;
    }
    stage_ = Stage::Done;
}

void TarHeaderWalk::feed_body(const std::uint8_t* data, std::size_t size)
{
    if (body_type_ == 'L') {
        // The name ends at its first NUL, as libarchive reads the body as a C string.
        QByteArray& name = found_.stored_names.back();
        if (!long_name_ended_ && name.size() < kLongestName) {
            const auto* text = reinterpret_cast<const char*>(data);
            const std::size_t length = qstrnlen(text, size);
            name.append(text, static_cast<qsizetype>(length));
            long_name_ended_ = length < size;
        }
        return;
    }
    if (body_type_ != 'x' && body_type_ != 'X')
        return;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = static_cast<char>(data[i]);
        switch (record_) {
        case Record::Length:
            if (byte == ' ') {
                // The length counts itself and the blank: what is left is the key, the value and "\n".
                record_left_ -= static_cast<std::int64_t>(key_.size()) + 1;
                key_.clear();
                record_ = record_left_ > 0 ? Record::Key : Record::Skip;
            } else if (byte >= '0' && byte <= '9' && record_left_ < kLongestBody) {
                record_left_ = record_left_ * 10 + (byte - '0');
                key_.append(byte);  // the digits, for their count
            } else {
                record_ = Record::Skip;  // malformed: libarchive ignores the rest
            }
            break;
        case Record::Key:
            if (--record_left_ == 0) {
                record_ = Record::Skip;
            } else if (byte == '=') {
                record_ = Record::Value;
                value_.clear();
            } else if (key_.size() < 64) {
                key_.append(byte);
            }
            break;
        case Record::Value:
            if (--record_left_ > 0) {
                if (is_name_key(key_) && value_.size() < kLongestName)
                    value_.append(byte);
                break;
            }
            if (key_ == "GNU.sparse.major" || key_ == "GNU.sparse.minor")
                sparse_map_announced_ = true;
            if (is_name_key(key_))
                found_.stored_names.push_back(value_.left(qstrnlen(value_.constData(), value_.size())));
            key_.clear();
            record_left_ = 0;
            record_ = Record::Length;
            break;
        case Record::Skip:
            return;
        }
    }
}

void TarHeaderWalk::start_map(std::int64_t start)
{
    map_start_ = start;
    numbers_left_ = 1;
    count_read_ = false;
    line_length_ = 0;
    line_comment_ = false;
    line_bad_ = false;
    number_ = 0;
}

// libarchive's reading of a 1.0 map: lines of at most 100 bytes, those beginning with '#'
// passed over, each other one a decimal number ending in "\n"; then the rest of the block.
void TarHeaderWalk::feed_map(const std::uint8_t* data, std::size_t)
{
    const char byte = static_cast<char>(data[0]);
    if (++line_length_ > kLongestMapLine) {
        stage_ = Stage::Done;
        return;
    }
    if (line_length_ == 1)
        line_comment_ = byte == '#';
    if (byte != '\n') {
        if (line_comment_)
            return;
        if (byte < '0' || byte > '9')
            line_bad_ = true;
        else
            number_ = number_ > (INT64_MAX - 9) / 10 ? INT64_MAX : number_ * 10 + (byte - '0');
        return;
    }
    line_length_ = 0;
    if (line_comment_)
        return;
    if (line_bad_) {
        stage_ = Stage::Done;
        return;
    }
    if (!count_read_) {
        count_read_ = true;
        // libarchive keeps the count in an int.
        const auto count = static_cast<int>(number_);
        if (count < 0) {
            stage_ = Stage::Done;
            return;
        }
        numbers_left_ = 2 * static_cast<std::int64_t>(count) + 1;
    }
    number_ = 0;
    if (--numbers_left_ > 0)
        return;
    const std::int64_t read = at_ + 1 - map_start_;
    const auto padded = static_cast<std::int64_t>(tar_padded_size(static_cast<std::uint64_t>(read)));
    ends_.push_back(map_start_ + padded);
    if (--maps_left_ == 0) {
        stage_ = Stage::Done;
        return;
    }
    padding_left_ = padded - read;
    after_padding_ = Stage::Map;
    if (padding_left_ > 0)
        stage_ = Stage::Padding;
    else
        start_map(at_ + 1);
}

EntryHeader TarHeaderWalk::finish(std::int64_t length)
{
    EntryHeader found = std::move(found_);
    if (stage_ != Stage::Failed && own_type_ != 0 && std::find(ends_.begin(), ends_.end(), length) != ends_.end())
        found.type = own_type_;
    start();
    return found;
}

}  // namespace zip_service
