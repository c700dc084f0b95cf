#include "extract/zip_reader.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/errors.h"

#include <QDir>
#include <QFile>

#include <minizip/unzip.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zip_service {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kCentralFixedSize = 46;
constexpr std::size_t kLocalFixedSize = 30;

std::uint64_t little_endian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Exactly size bytes at offset, or false.
bool read_at(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    for (std::size_t filled = 0; filled < size;) {
        const std::int64_t got = read_at_offset(fd, offset + filled, buffer + filled, size - filled);
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

// The archive file as minizip reads it. minizip does not say where the current directory
// record lies in the file (an archive may have anything in front of it), so the first
// absolute seek of each step to a new entry is kept: it is that record's position.
struct ZipReader::Input {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    bool failed = false;
    bool recording = false;
    std::int64_t first_seek = -1;
    // minizip reads the directory a few bytes at a time with a seek before each record;
    // a window over the file turns those into one read per 64 KB of directory.
    std::vector<unsigned char> window = std::vector<unsigned char>(64 * 1024);
    std::uint64_t window_start = 0;
    std::size_t window_size = 0;

    std::size_t read(unsigned char* buffer, std::size_t wanted)
    {
        std::size_t done = 0;
        while (done < wanted) {
            if (position < window_start || position >= window_start + window_size) {
                const std::int64_t got = read_at_offset(fd, position, window.data(), window.size());
                if (got < 0)
                    failed = true;
                if (got <= 0)
                    break;
                window_start = position;
                window_size = static_cast<std::size_t>(got);
            }
            const std::size_t from = static_cast<std::size_t>(position - window_start);
            const std::size_t count = std::min(wanted - done, window_size - from);
            std::memcpy(buffer + done, window.data() + from, count);
            done += count;
            position += count;
        }
        return done;
    }
};

namespace {

voidpf ZCALLBACK input_open(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK input_read(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(static_cast<ZipReader::Input*>(stream)->read(static_cast<unsigned char*>(buffer), size));
}

uLong ZCALLBACK input_write(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK input_tell(voidpf, voidpf stream)
{
    return static_cast<ZipReader::Input*>(stream)->position;
}

long ZCALLBACK input_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* input = static_cast<ZipReader::Input*>(stream);
    std::uint64_t from = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        from = input->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        from = input->size;
    else if (input->recording && input->first_seek < 0)
        input->first_seek = static_cast<std::int64_t>(offset);
    input->position = from + offset;
    return 0;
}

int ZCALLBACK input_close(voidpf, voidpf)
{
    return 0;  // the file is closed by the reader
}

int ZCALLBACK input_error(voidpf, voidpf stream)
{
    return static_cast<ZipReader::Input*>(stream)->failed ? 1 : 0;
}

// Exactly the entry's compressed bytes, read at their offset in the reader's descriptor,
// which workers may share.
class RangeSource : public codec::ByteSource {
public:
    RangeSource(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), offset_(offset), remaining_(length) { }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
        if (wanted == 0)
            return 0;
        const std::int64_t got = read_at_offset(fd_, offset_, buffer, wanted);
        if (got < 0)
            throw codec::CodecError("ZIP 항목의 데이터를 읽을 수 없습니다.", std::strerror(errno));
        if (got == 0)
            throw codec::CodecError("ZIP 항목의 데이터가 파일 끝에서 잘렸습니다.");
        offset_ += static_cast<std::uint64_t>(got);
        remaining_ -= static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

private:
    int fd_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
};

// Passes content through and, at its end, checks it against the directory's CRC and size.
class CheckedSource : public codec::ByteSource {
public:
    CheckedSource(std::unique_ptr<codec::ByteSource> source, std::uint32_t crc, std::uint64_t size)
        : source_(std::move(source)), expected_crc_(crc), expected_size_(size)
    {
    }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t got = source_->read(buffer, size);
        if (got == 0) {
            if (seen_ != expected_size_)
                throw codec::CodecError("ZIP 항목의 크기가 중앙 디렉터리와 맞지 않습니다.");
            if (crc_ != expected_crc_)
                throw codec::CodecError("ZIP 항목의 CRC가 맞지 않습니다.");
            return 0;
        }
        crc_ = static_cast<std::uint32_t>(crc32(crc_, buffer, static_cast<uInt>(got)));
        seen_ += got;
        if (seen_ > expected_size_)
            throw codec::CodecError("ZIP 항목의 크기가 중앙 디렉터리와 맞지 않습니다.");
        return got;
    }

private:
    std::unique_ptr<codec::ByteSource> source_;
    std::uint32_t expected_crc_;
    std::uint64_t expected_size_;
    std::uint32_t crc_ = 0;
    std::uint64_t seen_ = 0;
};

// LZMA as ZIP stores it (method 14): a four-byte header (version, properties size), the
// five property bytes, then raw LZMA1 data, ended by the size or an end marker.
class LzmaSource : public codec::ByteSource {
public:
    LzmaSource(std::unique_ptr<codec::ByteSource> source, std::uint64_t size)
        : source_(std::move(source)), remaining_(size), input_(1 << 16)
    {
        unsigned char header[9];
        if (!fill(header, sizeof header) || little_endian(header + 2, 2) != 5)
            throw codec::CodecError("ZIP 항목의 LZMA 머리말이 올바르지 않습니다.");
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK)
            throw codec::CodecError("ZIP 항목의 LZMA 속성이 올바르지 않습니다.");
        const lzma_ret ready = lzma_raw_decoder(&stream_, filters);
        std::free(filters[0].options);
        if (ready != LZMA_OK)
            throw codec::CodecError("LZMA 해제를 시작할 수 없습니다.");
    }
    ~LzmaSource() override { lzma_end(&stream_); }
    LzmaSource(const LzmaSource&) = delete;
    LzmaSource& operator=(const LzmaSource&) = delete;

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        if (remaining_ == 0 || ended_)
            return 0;
        stream_.next_out = buffer;
        stream_.avail_out = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
        const std::size_t asked = stream_.avail_out;
        while (stream_.avail_out == asked) {
            if (stream_.avail_in == 0) {
                stream_.avail_in = source_->read(input_.data(), input_.size());
                stream_.next_in = input_.data();
            }
            const lzma_ret result = lzma_code(&stream_, stream_.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
            if (result == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            if (result != LZMA_OK)
                throw codec::CodecError("ZIP 항목의 LZMA 데이터가 손상되었습니다.");
        }
        const std::size_t produced = asked - stream_.avail_out;
        remaining_ -= produced;
        return produced;
    }

private:
    bool fill(unsigned char* bytes, std::size_t size)
    {
        for (std::size_t filled = 0; filled < size;) {
            const std::size_t got = source_->read(bytes + filled, size - filled);
            if (got == 0)
                return false;
            filled += got;
        }
        return true;
    }

    std::unique_ptr<codec::ByteSource> source_;
    std::uint64_t remaining_;
    std::vector<std::uint8_t> input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ended_ = false;
};

// A file that is nothing but an end record (and its comment) that counts no entries.
bool is_bare_end_record(int fd)
{
    unsigned char record[22];
    return read_at(fd, 0, record, sizeof record) && little_endian(record, 4) == 0x06054b50 &&
        little_endian(record + 8, 2) == 0 && little_endian(record + 10, 2) == 0;
}

}  // namespace

ZipReader::ZipReader(const QString& archive_path) : path_(archive_path), input_(std::make_unique<Input>())
{
    input_->fd = open_for_reading(archive_path);
    if (input_->fd < 0)
        throw_file_system_error(errno, archive_path);
#ifdef _WIN32
    const std::int64_t size = ::_lseeki64(input_->fd, 0, SEEK_END);
#else
    const std::int64_t size = ::lseek(input_->fd, 0, SEEK_END);
#endif
    if (size < 0) {
        const int error = errno;
        close_descriptor(input_->fd);
        throw_file_system_error(error, archive_path);
    }
    input_->size = static_cast<std::uint64_t>(size);
    zlib_filefunc64_def functions {};
    functions.zopen64_file = input_open;
    functions.zread_file = input_read;
    functions.zwrite_file = input_write;
    functions.ztell64_file = input_tell;
    functions.zseek64_file = input_seek;
    functions.zclose_file = input_close;
    functions.zerror_file = input_error;
    functions.opaque = input_.get();
    handle_ = unzOpen2_64("", &functions);
    if (!handle_ && is_bare_end_record(input_->fd)) {
        // minizip never finds an end record at the file's very start: an archive without entries.
        return;
    }
    if (!handle_) {
        close_descriptor(input_->fd);
        input_->fd = -1;
        throw ArchiveLibraryError(QStringLiteral("ZIP 파일의 끝 레코드를 읽을 수 없습니다:\n") +
                                  QDir::toNativeSeparators(archive_path));
    }
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(handle_, &global) != UNZ_OK)
        fail(UNZ_BADZIPFILE);
    count_ = global.number_entry;
}

ZipReader::~ZipReader()
{
    if (handle_)
        unzClose(handle_);
    if (input_->fd >= 0)
        close_descriptor(input_->fd);
}

void ZipReader::fail(int code) const
{
    throw ArchiveLibraryError(QStringLiteral("ZIP 파일의 중앙 디렉터리를 읽을 수 없습니다 (minizip %1):\n").arg(code) +
                              QDir::toNativeSeparators(path_));
}

bool ZipReader::next(ZipEntryInfo& info)
{
    if (count_ == 0)
        return false;
    input_->recording = true;
    input_->first_seek = -1;
    const int moved = started_ ? unzGoToNextFile(handle_) : unzGoToFirstFile(handle_);
    input_->recording = false;
    started_ = true;
    if (moved == UNZ_END_OF_LIST_OF_FILE)
        return false;
    if (moved != UNZ_OK || input_->first_seek < 0)
        fail(moved);
    record_position_ = static_cast<std::uint64_t>(input_->first_seek);

    unz_file_info64 details {};
    if (unzGetCurrentFileInfo64(handle_, &details, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        fail(UNZ_BADZIPFILE);
    QByteArray name(static_cast<qsizetype>(details.size_filename), '\0');
    QByteArray extra(static_cast<qsizetype>(details.size_file_extra), '\0');
    if (unzGetCurrentFileInfo64(handle_, &details, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
        fail(UNZ_BADZIPFILE);
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    info.raw_name = name;
    info.extra = extra;
    info.flags = static_cast<std::uint16_t>(details.flag);
    info.method = static_cast<std::uint16_t>(details.compression_method);
    info.external_attributes = static_cast<std::uint32_t>(details.external_fa);
    info.crc = static_cast<std::uint32_t>(details.crc);
    info.compressed_size = details.compressed_size;
    info.uncompressed_size = details.uncompressed_size;
    current_ = info;
    return true;
}

// Where the current entry's data starts: the directory record gives its local header's
// offset (from the ZIP64 field when the classic one is full), the local header the length
// of its name and extra field. Anything in front of the archive shifts both alike.
std::uint64_t ZipReader::data_offset()
{
    unsigned char record[kCentralFixedSize];
    const std::uint64_t kept = input_->position;
    input_->position = record_position_;
    const bool read = input_->read(record, sizeof record) == sizeof record;
    input_->position = kept;
    if (!read || little_endian(record, 4) != kCentralSignature)
        fail(UNZ_BADZIPFILE);
    const std::uint64_t shift = record_position_ - unzGetOffset64(handle_);
    std::uint64_t local = little_endian(record + 42, 4);
    if (local == kMax32) {
        // The ZIP64 field holds, in this order, only the values whose classic field is full.
        if (const std::optional<QByteArrayView> field = find_extra_field(current_.extra, 0x0001)) {
            qsizetype skip = 0;
            skip += little_endian(record + 24, 4) == kMax32 ? 8 : 0;
            skip += little_endian(record + 20, 4) == kMax32 ? 8 : 0;
            if (skip + 8 > field->size())
                fail(UNZ_BADZIPFILE);
            local = little_endian(reinterpret_cast<const unsigned char*>(field->data()) + skip, 8);
        }
    }
    unsigned char header[kLocalFixedSize];
    if (!read_at(input_->fd, local + shift, header, sizeof header) || little_endian(header, 4) != kLocalSignature)
        throw ArchiveLibraryError(QStringLiteral("ZIP 항목의 로컬 헤더를 찾을 수 없습니다:\n") +
                                  QDir::toNativeSeparators(path_));
    return local + shift + kLocalFixedSize + little_endian(header + 26, 2) + little_endian(header + 28, 2);
}

std::optional<QByteArrayView> find_extra_field(const QByteArray& extra, std::uint16_t id)
{
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.constData() + at);
        const qsizetype size = static_cast<qsizetype>(little_endian(field + 2, 2));
        if (at + 4 + size > extra.size())
            break;
        if (little_endian(field, 2) == id)
            return QByteArrayView(extra.constData() + at + 4, size);
        at += 4 + size;
    }
    return std::nullopt;
}

ZipContent ZipReader::locate()
{
    return {
        input_->fd, data_offset(), current_.method, current_.crc, current_.compressed_size, current_.uncompressed_size};
}

std::unique_ptr<codec::ByteSource> ZipContent::open() const
{
    auto raw = std::make_unique<RangeSource>(fd, offset, compressed_size);
    switch (method) {
    case 0:
        return std::make_unique<CheckedSource>(std::move(raw), crc, uncompressed_size);
    case 8:
        return codec::make_deflate_decoder(std::move(raw), codec::ExpectedData {crc, uncompressed_size});
    case 12:
        return std::make_unique<CheckedSource>(
            codec::make_decoder(codec::Compression::Bzip2, std::move(raw), {.threads = 1}), crc, uncompressed_size);
    case 14:
        return std::make_unique<CheckedSource>(std::make_unique<LzmaSource>(std::move(raw), uncompressed_size), crc,
                                               uncompressed_size);
    default:
        throw InvalidInputError(QStringLiteral("암호가 설정된 ZIP/JAR 파일은 아직 지원하지 않습니다."));
    }
}

}  // namespace zip_service
