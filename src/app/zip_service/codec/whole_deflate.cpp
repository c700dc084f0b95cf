#include "whole_deflate.h"

#include "kept_objects.h"
#include "zip_service/codec/codec_error.h"

#include <libdeflate.h>

#include <memory>

namespace zip_service::codec {

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

struct DeflateCompressors::Pool {
    int level;
    // Compressors not in use. libdeflate keeps nothing from one buffer to the next, so a
    // compressor needs no reset between uses.
    KeptObjects<std::unique_ptr<libdeflate_compressor, FreeCompressor>> kept;
};

// Braces, not make_unique: clang 14, which builds the fuzzers, does not take parentheses for an aggregate.
DeflateCompressors::DeflateCompressors(int level) : pool_(new Pool {checked_deflate_level(level), {}}) { }

DeflateCompressors::~DeflateCompressors() = default;

// One compressor for one buffer: a kept one or a new one, given back afterwards.
class CompressorLease {
public:
    explicit CompressorLease(DeflateCompressors& compressors)
        : pool_(*compressors.pool_), compressor_(pool_.kept.take())
    {
        if (!compressor_)
            compressor_.reset(libdeflate_alloc_compressor(pool_.level));
        if (!compressor_)
            throw CodecError(CodecFault::Failed, "압축을 시작하지 못했습니다. 메모리가 부족할 수 있습니다.");
    }

    ~CompressorLease() { pool_.kept.give_back(std::move(compressor_)); }

    CompressorLease(const CompressorLease&) = delete;
    CompressorLease& operator=(const CompressorLease&) = delete;

    libdeflate_compressor* get() const { return compressor_.get(); }

private:
    DeflateCompressors::Pool& pool_;
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor_;
};

std::size_t deflate_whole(DeflateCompressors& compressors, std::span<const std::uint8_t> data,
                          std::vector<std::uint8_t>& out)
{
    CompressorLease lease(compressors);
    const std::size_t start = out.size();
    out.resize(start + libdeflate_deflate_compress_bound(lease.get(), data.size()));
    // Within the bound libdeflate always succeeds; 0 would mean the bound was wrong.
    const std::size_t size =
        libdeflate_deflate_compress(lease.get(), data.data(), data.size(), out.data() + start, out.size() - start);
    if (size == 0)
        throw CodecError(CodecFault::Failed, "데이터를 압축하지 못했습니다.", "libdeflate: output bound exceeded");
    out.resize(start + size);
    return size;
}

std::size_t deflate_bound(std::size_t size)
{
    return libdeflate_deflate_compress_bound(nullptr, size);
}

std::uint32_t crc32_of(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    return libdeflate_crc32(crc, data.data(), data.size());
}

DeflatedBuffer deflate_buffer(std::span<const std::uint8_t> input, DeflateCompressors& compressors)
{
    DeflatedBuffer result;
    const std::size_t size = deflate_whole(compressors, input, result.data);
    result.summary = {crc32_of(input), input.size(), size};
    return result;
}

}  // namespace zip_service::codec
