#pragma once

// A TAR-family archive as libarchive sees it: the tar format only, read from the stream
// that our own decoders produce, so that every gzip member, bzip2 stream and xz check is
// verified to the end of the file, not just up to the TAR end blocks.

#include "zip_service/codec/decoder.h"
#include "zip_service/codec/read_ahead.h"

#include <QString>

#include <archive.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace zip_service {

// The compression under which the first 512-byte block is a TAR header or zeros, tried
// as gzip, bzip2, xz, then none; nothing when no way works.
std::optional<codec::Compression> tar_compression(const QString& archive_path);

class TarInput {
public:
    // options may keep the decoded head of the stream for a later pass, or hand one back.
    TarInput(const QString& archive_path, codec::Compression compression, codec::DecoderOptions options = {});
    ~TarInput();
    TarInput(const TarInput&) = delete;
    TarInput& operator=(const TarInput&) = delete;

    struct archive* archive() const { return archive_; }

    // Reads what follows the TAR end blocks to the end of the file, so that the last
    // trailer and check are verified too.
    void verify_to_end();

    // The type flag of the current entry as the archive writes it, looked up in the bytes
    // still held (libarchive reads an unknown type as a regular file); 0 when they are gone.
    char raw_entry_type() const;

    bool decoding_failed() const { return static_cast<bool>(decode_error_); }

    // The decoder's own error when it caused the failure, else libarchive's.
    [[noreturn]] void throw_error() const;

private:
    std::size_t piece_size(int i) const { return pieces_[i] ? pieces_[i]->size : 0; }
    static la_ssize_t read_callback(struct archive* a, void* self, const void** buffer);

    int fd_ = -1;
    // Decodes on its own thread while libarchive parses and we write.
    std::unique_ptr<codec::ReadAhead> ahead_;
    // The last two pieces handed to libarchive, and where each starts in the TAR stream:
    // libarchive only needs the last one, the headers of the current entry may reach back.
    std::unique_ptr<codec::ReadAhead::Piece> pieces_[2];
    std::int64_t starts_[2] = {0, 0};
    int current_ = 0;
    std::exception_ptr decode_error_;
    struct archive* archive_ = nullptr;
};

}  // namespace zip_service
