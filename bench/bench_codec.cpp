// Driver for bench_codec.sh: runs one of our codecs from stdin to stdout, so
// the script can time it exactly as it times gzip, pigz, bzip2, lbzip2 and xz.
//   bench_codec -d gz|bz2|xz [THREADS]      decode
//   bench_codec gz|bz2 LEVEL [THREADS]      encode (gzip member / one bzip2 stream)

#include "zip_service/codec/byte_stream.h"
#include "zip_service/codec/codec_error.h"
#include "zip_service/codec/decoder.h"
#include "zip_service/codec/encoder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zip_service::codec;

namespace {

// Writes to standard output, as a peer tool would.
class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { }
    void write(const std::uint8_t* data, std::size_t n) override
    {
        if (write_all(fd_, data, n) != 0) {
            std::perror("write");
            std::exit(1);
        }
    }

private:
    int fd_;
};

Compression compression_named(const std::string& name)
{
    return name == "gz" ? Compression::Gzip : name == "bz2" ? Compression::Bzip2 : Compression::Xz;
}

void encode(Compression compression, int level, unsigned threads)
{
    FdSource in(0);
    FdSink out(1);
    const std::unique_ptr<Encoder> encoder = make_encoder(compression, out, EncoderOptions {level, threads});
    std::vector<std::uint8_t> buf(1 << 20);
    while (std::size_t got = in.read(buf.data(), buf.size()))
        encoder->write(buf.data(), got);
    encoder->finish();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_codec -d gz|bz2|xz [THREADS] | bench_codec gz|bz2 LEVEL [THREADS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const unsigned threads = argc > 3 ? unsigned(std::atoi(argv[3])) : 0;
    try {
        if (mode == "-d") {
            DecoderOptions options;
            options.threads = threads;
            auto decoder = make_decoder(compression_named(argv[2]), std::make_unique<FdSource>(0), options);
            FdSink out(1);
            std::vector<std::uint8_t> buf(1 << 20);
            while (std::size_t got = decoder->read(buf.data(), buf.size()))
                out.write(buf.data(), got);
        } else {
            encode(compression_named(mode), std::atoi(argv[2]), threads);
        }
    } catch (const CodecError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
