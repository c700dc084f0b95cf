#include "extract/tar_input.h"

#include "zip_service/codec/byte_stream.h"
#include "common/codec_errors.h"
#include "common/descriptor.h"
#include "common/system_error.h"
#include "common/tar_layout.h"
#include "extract/archive_handle.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <archive_entry.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#endif

namespace zip_service {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// Two pieces stay with libarchive; the others let decoding run ahead of it.
constexpr std::size_t kPiecesInFlight = 4;

}  // namespace

TarInput::TarInput(const QString& archive_path, codec::Compression compression, codec::DecoderOptions options)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    // bzip2 decodes on every core: the member list reads the stream once before
    // extraction reads it again, and on one core that takes twice as long as in a tool
    // that reads it once. xz decodes on one thread: each of liblzma's threads holds a
    // whole block, in and out, about 40 MB at xz's default settings, which took
    // extraction past 200 MB.
    if (compression == codec::Compression::Xz)
        options.threads = 1;
    ahead_ = std::make_unique<codec::ReadAhead>(
        codec::make_decoder(compression, std::make_unique<codec::FdSource>(fd_), options), kReadChunk, kPiecesInFlight);
    archive_ = archive_read_new();
    if (!archive_)
        throw ArchiveLibraryError(QStringLiteral("압축 파일 읽기를 시작할 수 없습니다."));
    // Only the tar format: with every format enabled a gzipped text file passes for mtree.
    archive_read_support_format_tar(archive_);
    // A member named "._x" is a file like any other, not metadata for the member after it.
    archive_read_set_format_option(archive_, "tar", "mac-ext", nullptr);
    if (archive_read_open(archive_, this, nullptr, &TarInput::read_callback, nullptr) != ARCHIVE_OK)
        throw_error();
}

TarInput::~TarInput()
{
    if (archive_)
        archive_read_free(archive_);
    ahead_.reset();
    if (fd_ >= 0)
        close_descriptor(fd_);
}

la_ssize_t TarInput::read_callback(struct archive* a, void* self, const void** buffer)
{
    auto* input = static_cast<TarInput*>(self);
    // No exception may cross libarchive's C frames: keep it and fail the read.
    try {
        std::unique_ptr<codec::ReadAhead::Piece> piece = input->ahead_->take();
        const auto size = static_cast<la_ssize_t>(piece->size);
        *buffer = piece->buffer.data();
        input->held_.push_back({std::move(piece), {}, input->next_start_});
        input->next_start_ += size;
        input->release_old_pieces();
        return size;
    } catch (...) {
        input->decode_error_ = std::current_exception();
        archive_set_error(a, EIO, "decoding failed");
        return -1;
    }
}

void TarInput::release_old_pieces()
{
    if (!reading_header_) {
        while (held_.size() > 2) {
            ahead_->give_back(std::move(held_.front().piece));
            held_.pop_front();
        }
        return;
    }
    for (std::size_t i = 0; i + 2 < held_.size(); ++i) {
        Held& held = held_[i];
        if (!held.piece)
            continue;
        held.copy.assign(held.piece->buffer.data(), held.piece->buffer.data() + held.piece->size);
        ahead_->give_back(std::move(held.piece));
    }
}

int TarInput::next_header(struct archive_entry*& entry)
{
    reading_header_ = true;
    const int status = archive_read_next_header(archive_, &entry);
    reading_header_ = false;
    return status;
}

bool TarInput::block_at(std::int64_t offset, unsigned char* block) const
{
    for (std::size_t filled = 0; filled < TAR_BLOCK_SIZE;) {
        const std::int64_t at = offset + static_cast<std::int64_t>(filled);
        const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
            return at >= h.start && at < h.start + static_cast<std::int64_t>(h.size());
        });
        if (held == held_.end())
            return false;
        const std::size_t from = static_cast<std::size_t>(at - held->start);
        const std::size_t count = std::min(TAR_BLOCK_SIZE - filled, held->size() - from);
        std::memcpy(block + filled, held->data() + from, count);
        filled += count;
    }
    return true;
}

namespace {

// A number field as libarchive reads it: base-256 when the first byte's high bit is set,
// else octal after leading blanks, up to the first byte that is no digit.
std::int64_t number_field(const unsigned char* field, std::size_t length)
{
    if (field[0] & 0x80) {
        // Two's complement in the field's bytes, the first byte's top bit aside.
        const unsigned char sign = (field[0] & 0x40) ? 0xFF : 0;
        std::uint64_t value = sign ? ~std::uint64_t {0} : 0;
        unsigned char byte = sign ? (field[0] | 0x80) : (field[0] & 0x7F);
        for (; length > 8; --length) {
            if (byte != sign)
                return sign ? INT64_MIN : INT64_MAX;
            byte = *++field;
        }
        if ((byte ^ sign) & 0x80)
            return sign ? INT64_MIN : INT64_MAX;
        for (; length > 1; --length) {
            value = (value << 8) | byte;
            byte = *++field;
        }
        return static_cast<std::int64_t>((value << 8) | byte);
    }
    std::size_t i = 0;
    while (i < length && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && field[i] == '-') {
        negative = true;
        ++i;
    }
    std::int64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (INT64_MAX - 7) / 8)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 8 + (field[i] - '0');
    }
    return negative ? -value : value;
}

// libarchive gives up after this many extension headers in front of one entry.
constexpr int kMostHeaders = 64;

}  // namespace

EntryHeader TarInput::header() const
{
    EntryHeader found;
    const std::int64_t end = archive_filter_bytes(archive_, 0);
    std::int64_t offset = archive_read_header_position(archive_);
    constexpr auto kBlock = static_cast<std::int64_t>(TAR_BLOCK_SIZE);
    unsigned char block[TAR_BLOCK_SIZE];
    for (int step = 0; step < kMostHeaders && block_at(offset, block); ++step) {
        const char type = static_cast<char>(block[ustar::TYPE.offset]);
        if (type != 0 && std::strchr("AgKLXx", type) != nullptr) {
            const std::int64_t size = number_field(block + ustar::SIZE.offset, ustar::SIZE.length);
            if (size < 0 || size > (std::int64_t {1} << 40))
                return found;
            offset += kBlock + static_cast<std::int64_t>(tar_padded_size(static_cast<std::uint64_t>(size)));
            continue;
        }
        if (type == 'V') {
            const auto* label = reinterpret_cast<const char*>(block + ustar::NAME.offset);
            found.volume_label = QByteArray(label, qstrnlen(label, ustar::NAME.length));
            offset += kBlock;
            continue;
        }
        std::int64_t after = offset + kBlock;
        // An old GNU sparse header may be followed by blocks that extend its map.
        bool extended = std::memcmp(block + ustar::MAGIC.offset, "ustar  \0", ustar::MAGIC.length) == 0 &&
            block[ustar::GNU_SPARSE.offset] != 0 && block[ustar::GNU_IS_EXTENDED.offset] != 0;
        const char own_type = type == 0 ? '0' : type;
        for (int blocks = 0; extended; ++blocks) {
            if (!block_at(after, block) || blocks > (1 << 20))
                return found;
            after += kBlock;
            extended = block[ustar::SPARSE_BLOCK_IS_EXTENDED.offset] != 0;
        }
        if (after == end)
            found.type = own_type;
        return found;
    }
    return found;
}

void TarInput::verify_to_end()
{
    try {
        for (;;) {
            std::unique_ptr<codec::ReadAhead::Piece> piece = ahead_->take();
            if (piece->size == 0)
                break;
            ahead_->give_back(std::move(piece));
        }
    } catch (const codec::CodecError& error) {
        if (error.fault() != codec::CodecFault::TrailingData)
            rethrow_with_codec_errors(std::current_exception());
    }
}

namespace {

// The name with its own bytes: pax names are UTF-8, older headers hold whatever bytes their
// writer had, and two members whose bytes differ stay two files.
QString member_name(struct archive_entry* entry)
{
#ifdef _WIN32
    // libarchive keeps names as Windows' own UTF-16 here and has no UTF-8 form of them.
    if (const wchar_t* wide = archive_entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
#endif
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return decode_path(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? decode_path(raw) : QString();
}

}  // namespace

TarMemberFacts tar_member_facts(const TarInput& input, struct archive_entry* entry)
{
    TarMemberFacts facts;
    facts.name = member_name(entry);
    facts.type = archive_entry_filetype(entry);
    facts.hard_link = archive_entry_hardlink(entry) != nullptr;
    facts.header = input.header();
    facts.size = archive_entry_size(entry);
    facts.mtime = archive_entry_mtime(entry);
    facts.mode = archive_entry_perm(entry);
    return facts;
}

void TarInput::throw_error() const
{
    if (decode_error_)
        rethrow_with_codec_errors(decode_error_);
    throw_archive_error(archive_);
}

}  // namespace zip_service
