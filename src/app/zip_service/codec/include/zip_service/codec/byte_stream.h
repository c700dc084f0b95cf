#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip_service::codec {

// Where compressed or plain bytes come from. read() fills up to n bytes and
// returns how many it gave; 0 means the end, and only the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* buf, std::size_t n) = 0;
};

// Where encoders put their output. write() takes every byte or throws.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
};

// Reads an open file descriptor it does not own; interrupted reads are retried.
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) { }
    std::size_t read(std::uint8_t* buf, std::size_t n) override;

private:
    int fd_;
};

// Appends to a vector the caller owns.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) { }
    void write(const std::uint8_t* data, std::size_t n) override { out_.insert(out_.end(), data, data + n); }

private:
    std::vector<std::uint8_t>& out_;
};

// Writes every byte to a descriptor it does not own, going on after interrupted and
// short writes: 0, or the errno of the write that failed.
int write_all(int fd, const void* data, std::size_t n);

}  // namespace zip_service::codec
