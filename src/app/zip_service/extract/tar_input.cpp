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
        if (input->reading_header_)
            input->walk_.feed(piece->buffer.data(), piece->size);
        input->held_.push_back({std::move(piece), input->next_start_});
        input->next_start_ += size;
        // libarchive reads from the last piece; the one before may still hold the start of a
        // block it put together from both.
        while (input->held_.size() > 2) {
            input->ahead_->give_back(std::move(input->held_.front().piece));
            input->held_.pop_front();
        }
        return size;
    } catch (...) {
        input->decode_error_ = std::current_exception();
        archive_set_error(a, EIO, "decoding failed");
        return -1;
    }
}

void TarInput::walk_held_from(std::int64_t offset)
{
    if (offset < next_start_ && (held_.empty() || offset < held_.front().start)) {
        walk_.fail();  // libarchive holds bytes that are no longer here
        return;
    }
    for (const Held& held : held_) {
        const std::int64_t end = held.start + static_cast<std::int64_t>(held.piece->size);
        if (end <= offset)
            continue;
        const auto from = static_cast<std::size_t>(std::max(offset, held.start) - held.start);
        walk_.feed(held.piece->buffer.data() + from, held.piece->size - from);
    }
}

int TarInput::skip_data()
{
    at_data_ = false;
    return archive_read_data_skip(archive_);
}

int TarInput::next_header(struct archive_entry*& entry)
{
    if (at_data_) {
        const int skipped = skip_data();
        if (skipped < ARCHIVE_WARN)
            return skipped;
    }
    const std::int64_t start = archive_filter_bytes(archive_, 0);
    walk_.start();
    walk_held_from(start);
    reading_header_ = true;
    const int status = archive_read_next_header(archive_, &entry);
    reading_header_ = false;
    if (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
        at_data_ = true;
        if (archive_read_header_position(archive_) != start)
            walk_.fail();
        header_ = walk_.finish(archive_filter_bytes(archive_, 0) - start);
    }
    return status;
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

// What libarchive makes of a pax name on its way to a UTF-8 locale: a surrogate pair encoded
// as two three-byte sequences (CESU-8) becomes the one four-byte character; a name with any
// other byte that is not UTF-8 fails the conversion and is kept as it was.
QByteArray libarchive_utf8_form(const QByteArray& stored)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(stored[i]); };
    QByteArray form;
    bool rewritten = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (i + 6 <= stored.size() && byte(i) == 0xED && (byte(i + 1) & 0xF0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80 &&
            byte(i + 3) == 0xED && (byte(i + 4) & 0xF0) == 0xB0 && (byte(i + 5) & 0xC0) == 0x80) {
            const char32_t high = 0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
            const char32_t low = 0xD000 | ((byte(i + 4) & 0x3F) << 6) | (byte(i + 5) & 0x3F);
            const char32_t code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            form.append(static_cast<char>(0xF0 | (code >> 18)));
            form.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            form.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            form.append(static_cast<char>(0x80 | (code & 0x3F)));
            i += 5;
            rewritten = true;
            continue;
        }
        form.append(stored[i]);
    }
    if (!rewritten)
        return stored;
    // Bytes that are not UTF-8 come back from decode_path as lone surrogates.
    const QString decoded = decode_path(form);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return stored;
    }
    return form;
}

// The name with its own bytes, two members whose bytes differ stay two files. Older headers
// hold whatever bytes their writer had, and libarchive gives them as they are; a pax name it
// gives converted, so the name is taken from the record that the header walk saw, when
// libarchive's form of that record is the name libarchive gave.
QString member_name(struct archive_entry* entry, const EntryHeader& header)
{
#ifdef _WIN32
    // libarchive keeps names as Windows' own UTF-16 here and has no UTF-8 form of them.
    (void)header;
    if (const wchar_t* wide = archive_entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
#endif
    const char* raw = archive_entry_pathname(entry);
    if (!raw) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        return utf8 ? decode_path(utf8) : QString();
    }
    const QByteArray given(raw);
    const auto& stored = header.stored_names;
    if (std::find(stored.begin(), stored.end(), given) == stored.end()) {
        for (const QByteArray& name : stored)
            if (libarchive_utf8_form(name) == given)
                return decode_path(name);
    }
    return decode_path(given);
}

}  // namespace

TarMemberFacts tar_member_facts(const TarInput& input, struct archive_entry* entry)
{
    TarMemberFacts facts;
    facts.header = input.header();
    facts.name = member_name(entry, facts.header);
    facts.type = archive_entry_filetype(entry);
    facts.hard_link = archive_entry_hardlink(entry) != nullptr;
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
