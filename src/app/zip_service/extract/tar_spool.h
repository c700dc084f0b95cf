#pragma once

// The decoded TAR of a compressed archive, kept while the member list reads it, so that
// extraction reads it from here instead of decoding the whole stream a second time. It is a
// work file with no name inside the output folder (open_nameless_file), so it is on the disk
// that the extraction fills, and gone when the job ends however it ends.
//
// Keeping it may never make the extraction fail: the file stops growing, and is dropped,
// when twice what it holds would no longer leave a reserve of the space that was free at
// the start (the work file and the extracted files stand side by side until the end), or
// at its first write error. Extraction then decodes the stream twice, as it does without it.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace zip_service {

class TarSpool {
public:
    // A spool in folder, or one that keeps nothing when no work file can be made there.
    explicit TarSpool(const QString& folder);
    // One that keeps at most limit bytes.
    TarSpool(const QString& folder, std::uint64_t limit);
    ~TarSpool();
    TarSpool(const TarSpool&) = delete;
    TarSpool& operator=(const TarSpool&) = delete;

    // Appends decoded bytes, in stream order; never fails the job.
    void keep(const std::uint8_t* data, std::size_t size);

    // The descriptor to read the whole decoded stream from, at its start, handed over to be
    // closed by the caller; -1 when the spool was dropped. Only once the stream was read to
    // its end and verified.
    int take_whole();

private:
    void drop();

    int fd_ = -1;
    std::uint64_t kept_ = 0;
    std::uint64_t limit_ = 0;
};

}  // namespace zip_service
