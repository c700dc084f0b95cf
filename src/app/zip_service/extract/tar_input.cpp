#include "extract/tar_input.h"

#include "zip_service/codec/byte_stream.h"
#include "common/codec_errors.h"
#include "common/platform.h"
#include "common/system_error.h"
#include "common/tar_layout.h"
#include "extract/archive_handle.h"
#include "extract/tar_member_name.h"
#include "extract/tar_spool.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <archive_entry.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace zip_service {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// Two pieces stay with libarchive; the others let decoding run ahead of it.
constexpr std::size_t kPiecesInFlight = 4;

}  // namespace

TarInput::TarInput(const QString& archive_path, codec::Compression compression, codec::DecoderOptions options,
                   TarSpool* spool)
    : compression_(compression), spool_(spool)
{
    fd_ = open_for_reading(archive_path);
    if (fd_ < 0)
        throw_file_system_error(errno, archive_path);
    open(compression, std::move(options));
}

TarInput::TarInput(int descriptor, codec::Compression compression) : fd_(descriptor), compression_(compression)
{
    open(codec::Compression::None, {});
}

void TarInput::open(codec::Compression decoding, codec::DecoderOptions options)
{
    // bzip2 decodes on every core. xz decodes on one thread: each of liblzma's threads
    // holds a whole block, in and out, about 40 MB at xz's default settings, which took
    // extraction past 200 MB.
    if (decoding == codec::Compression::Xz)
        options.threads = 1;
    // A constructor that throws runs no destructor: without this the archive stayed open after
    // a stream that fails at once, and on Windows an open file cannot be deleted or moved.
    try {
        ahead_ = std::make_unique<codec::ReadAhead>(
            codec::make_decoder(decoding, std::make_unique<codec::FdSource>(fd_), options), kReadChunk,
            kPiecesInFlight);
        archive_ = archive_read_new();
        if (!archive_)
            throw ArchiveLibraryError(QStringLiteral("압축 파일 읽기를 시작할 수 없습니다."));
        // Only the tar format: with every format enabled a gzipped text file passes for mtree.
        archive_read_support_format_tar(archive_);
        // A member named "._x" is a file like any other, not metadata for the member after it.
        archive_read_set_format_option(archive_, "tar", "mac-ext", nullptr);
        if (archive_read_open(archive_, this, nullptr, &TarInput::read_callback, nullptr) != ARCHIVE_OK)
            throw_error();
    } catch (...) {
        release();
        throw;
    }
}

TarInput::~TarInput()
{
    release();
}

void TarInput::release()
{
    if (archive_)
        archive_read_free(archive_);
    archive_ = nullptr;
    // The decoding thread reads the descriptor: it ends first.
    ahead_.reset();
    if (fd_ >= 0)
        close_descriptor(fd_);
    fd_ = -1;
}

la_ssize_t TarInput::read_callback(struct archive* a, void* self, const void** buffer)
{
    auto* input = static_cast<TarInput*>(self);
    // No exception may cross libarchive's C frames: keep it and fail the read.
    try {
        std::unique_ptr<codec::ReadAhead::Piece> piece = input->ahead_->take();
        const auto size = static_cast<la_ssize_t>(piece->size);
        *buffer = piece->buffer.data();
        if (input->spool_)
            input->spool_->keep(piece->buffer.data(), piece->size);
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
            if (spool_)
                spool_->keep(piece->buffer.data(), piece->size);
            ahead_->give_back(std::move(piece));
        }
    } catch (const codec::CodecError& error) {
        if (error.fault() != codec::CodecFault::TrailingData)
            rethrow_with_codec_errors(std::current_exception());
    }
}

TarMemberFacts tar_member_facts(const TarInput& input, struct archive_entry* entry)
{
    TarMemberFacts facts;
    facts.header = input.header();
    facts.type = archive_entry_filetype(entry);
    facts.hard_link = archive_entry_hardlink(entry) != nullptr;
    ArchiveEntry& shown = facts.shown;
    shown.name = tar_member_name(entry, facts.header);
    // A hard link reports a regular file type: links first.
    if (facts.hard_link || facts.type == AE_IFLNK)
        shown.kind = ArchiveEntry::Kind::Link;
    else if (facts.type == AE_IFDIR)
        shown.kind = ArchiveEntry::Kind::Folder;
    else if (facts.type != AE_IFREG)
        shown.kind = ArchiveEntry::Kind::Other;
    shown.size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
    shown.mtime = archive_entry_mtime(entry);
    shown.mode = archive_entry_perm(entry);
    const std::string_view method = codec::compression_name(input.compression());
    shown.method = QString::fromLatin1(method.data(), static_cast<qsizetype>(method.size()));
    return facts;
}

void TarInput::throw_error() const
{
    if (decode_error_)
        rethrow_with_codec_errors(decode_error_);
    throw_archive_error(archive_);
}

}  // namespace zip_service
