#pragma once

// A ZIP archive read from its central directory, which is the truth about what the archive
// holds: the records that fill the space from the directory's start, its stated size before
// the end records, up to those records, as many as the end record counts; sizes and offsets
// from each header's ZIP64 field where it holds them; anything in front of the archive (a
// self-extractor's stub) shifts every offset alike. Where the offsets are shifted, every local
// header must be the one its record describes, and the unshifted offsets must not lead to
// such headers as well. Before an entry is written, every entry's local header is found and
// no entry's data may overlap another's or the directory: a small file cannot stand for many
// large ones.
//
// minizip's reader is not used here: it stops at the end record's count, cannot find an end
// record behind a comment of 65,535 bytes, and says nothing of where records and data lie.

#include "common/file_window.h"
#include "extract/zip_headers.h"
#include "zip_service/contents.h"
#include "zip_service/codec/byte_stream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zip_service {

class Cp437Decoder;

// The name as extraction writes it: flagged UTF-8 (bytes that are not UTF-8 kept), else the
// Info-ZIP Unicode Path field when its CRC matches, else code page 437; backslashes are
// folder separators and show as "/".
QString zip_entry_name(const ZipEntryInfo& entry, Cp437Decoder& cp437);

// The entry's facts, the one reading of its record that the listing shows and extraction
// acts on: a link by its Unix mode, a folder by a name that ends in "/" (the MS-DOS folder
// attribute alone makes none), a file otherwise; with its size and mode.
ArchiveEntry zip_entry_facts(const ZipEntryInfo& entry, Cp437Decoder& cp437);
// The same facts with what only a listing shows: compressed size, local time and method.
// Extraction reads none of these, and the time costs a local-time conversion per entry.
ArchiveEntry zip_entry_listed(const ZipEntryInfo& entry, Cp437Decoder& cp437);

// Where an entry's data lies and how to decode it: found in directory order, opened when
// its turn to be decoded comes, so that entries waiting in line hold no decoder.
struct ZipContent {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;

    // The data decoded and checked to its end; it reads the reader's descriptor at its own
    // offsets, so it may be read on another thread, while the reader lives. Only for the
    // methods codec::zip_method_supported names.
    std::unique_ptr<codec::ByteSource> open() const;
};

class ZipReader {
public:
    // Reads the directory and checks where every entry lies. Raises ArchiveLibraryError when
    // the archive or its directory cannot be read, InvalidInputError for overlapping entries.
    explicit ZipReader(const QString& archive_path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::uint64_t entry_count() const { return static_cast<std::uint64_t>(entries_.size()); }
    // The entries' sizes as the directory records them.
    std::uint64_t content_size() const { return content_size_; }

    // The next entry in directory order (the first on the first call); false after the last.
    bool next(ZipEntryInfo& info);

    // The entry's content.
    ZipContent content(const ZipEntryInfo& info) const;

private:
    // What the layout check keeps of each entry, in directory order.
    struct Placement {
        std::uint64_t record = 0;  // where its directory record starts
        std::uint64_t local = 0;  // where its local header starts
        std::uint64_t data = 0;  // where its data starts
        std::uint64_t compressed_size = 0;
        std::uint16_t local_flags = 0;
    };

    void find_directory();
    void read_directory();
    // Where the records that run from start up to the end records end, one after another;
    // nothing when something else stands between them. Each record's start goes to found.
    std::optional<std::uint64_t> count_records(std::uint64_t start, std::vector<Placement>* found);
    bool count_agrees(std::uint64_t records) const;
    void check_shifted_places();
    void check_layout();
    // Parses the record at position into info; returns the position after it.
    std::uint64_t read_record(std::uint64_t position, ZipEntryInfo& info, std::uint64_t& local);
    // The entry's name as extraction shows it, for a message.
    QString shown_name(std::size_t entry);
    [[noreturn]] void fail_directory() const;
    [[noreturn]] void refuse_overlap(std::size_t entry);

    QString path_;
    int fd_ = -1;
    std::unique_ptr<FileWindow> file_;
    std::uint64_t directory_start_ = 0;
    std::uint64_t directory_end_ = 0;
    std::uint64_t recorded_start_ = 0;  // where the end record says the directory starts
    std::uint64_t stated_count_ = 0;
    bool count_is_16_bits_ = true;
    std::uint64_t shift_ = 0;  // bytes in front of the archive data
    std::vector<Placement> entries_;
    std::uint64_t content_size_ = 0;
    std::size_t next_ = 0;
};

}  // namespace zip_service
