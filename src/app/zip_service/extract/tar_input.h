#pragma once

// A TAR-family archive as libarchive sees it: the tar format only, read from the stream
// that our own decoders produce, so that every gzip member, bzip2 stream and xz check is
// verified to the end of the file, not just up to the TAR end blocks.

#include "zip_service/codec/decoder.h"
#include "zip_service/codec/read_ahead.h"
#include "extract/tar_header_walk.h"
#include "zip_service/contents.h"

#include <QString>

#include <archive.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace zip_service {

class TarSpool;

class TarInput {
public:
    // options may keep the decoded head of the stream for a later pass, or hand one back;
    // spool, when given, keeps every decoded byte that is read.
    TarInput(const QString& archive_path, codec::Compression compression, codec::DecoderOptions options = {},
             TarSpool* spool = nullptr);
    // The decoded stream of an archive of that compression, kept by a TarSpool: descriptor is
    // read from its start as a plain TAR and closed with the input.
    TarInput(int descriptor, codec::Compression compression);
    ~TarInput();
    TarInput(const TarInput&) = delete;
    TarInput& operator=(const TarInput&) = delete;

    struct archive* archive() const { return archive_; }
    codec::Compression compression() const { return compression_; }

    // archive_read_next_header, with the blocks it reads walked on their way to libarchive.
    int next_header(struct archive_entry*& entry);
    // archive_read_data_skip for the current entry.
    int skip_data();

    // The current entry's header blocks, walked from where libarchive began reading them by
    // libarchive's own rules (its number fields, octal or base-256; the sizes of pax, GNU
    // long-name and ACL headers; a volume label read as one block; GNU sparse extension
    // blocks; a GNU 1.0 sparse map in the data area) and accepted only when the walk ends
    // exactly where libarchive's reading ended: so the type checked is the type of the header
    // that libarchive parsed.
    const EntryHeader& header() const { return header_; }

    // Reads what follows the TAR end blocks to the end of the file, so that the last
    // trailer and check are verified too. Bytes that are no stream after the last complete
    // one end the file there: the archive was read whole and every check passed.
    void verify_to_end();

    bool decoding_failed() const { return static_cast<bool>(decode_error_); }

    // The decoder's own error when it caused the failure, else libarchive's.
    [[noreturn]] void throw_error() const;

private:
    // A piece handed to libarchive and not yet given back.
    struct Held {
        std::unique_ptr<codec::ReadAhead::Piece> piece;
        std::int64_t start = 0;
    };

    void open(codec::Compression decoding, codec::DecoderOptions options);
    static la_ssize_t read_callback(struct archive* a, void* self, const void** buffer);
    // Shows the walk what libarchive already holds from offset on.
    void walk_held_from(std::int64_t offset);
    void release();

    int fd_ = -1;
    codec::Compression compression_;
    // Decodes on its own thread while libarchive parses and we write.
    std::unique_ptr<codec::ReadAhead> ahead_;
    // The pieces handed to libarchive that are still held, in stream order.
    std::deque<Held> held_;
    std::int64_t next_start_ = 0;
    bool reading_header_ = false;
    // libarchive is at an entry's data: skipped before the next header, so that the header
    // begins where libarchive's reading stands when it is asked for it.
    bool at_data_ = false;
    TarHeaderWalk walk_;
    EntryHeader header_;
    std::exception_ptr decode_error_;
    struct archive* archive_ = nullptr;
    TarSpool* spool_ = nullptr;
};

// What the listing shows of a member and what the checks look at, the same in the member
// list and in extraction.
struct TarMemberFacts {
    // The name with its own bytes (decode_path); a link for a hard or symbolic link, a folder
    // for the folder type, other for any type but a regular file; the stream's compression.
    ArchiveEntry shown;
    unsigned type = 0;  // AE_IFREG, AE_IFDIR, ...
    bool hard_link = false;
    EntryHeader header;
};

// The current entry's facts, right after next_header().
TarMemberFacts tar_member_facts(const TarInput& input, struct archive_entry* entry);

}  // namespace zip_service
