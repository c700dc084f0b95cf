#include "extract/tar_spool.h"

#include "common/platform.h"
#include "zip_service/codec/byte_stream.h"

#include <utility>

namespace zip_service {

namespace {

// Left free beyond the work file and the files as large as it: what the extracted tree takes
// beyond the TAR's own bytes (a block for each small file) and what other programs write
// meanwhile.
constexpr std::uint64_t kReserve = std::uint64_t {512} << 20;

std::uint64_t room_for_spool(const QString& folder)
{
    const std::optional<std::uint64_t> free = free_space(folder);
    return free && *free > kReserve ? (*free - kReserve) / 2 : 0;
}

}  // namespace

TarSpool::TarSpool(const QString& folder) : TarSpool(folder, room_for_spool(folder)) { }

TarSpool::TarSpool(const QString& folder, std::uint64_t limit) : limit_(limit)
{
    if (limit_ > 0)
        fd_ = open_nameless_file(folder);
}

TarSpool::~TarSpool()
{
    drop();
}

void TarSpool::drop()
{
    if (fd_ >= 0) {
        // Its space is given back at once, also where a name kept it (Windows, until the close).
        truncate_descriptor(fd_, 0);
        close_descriptor(fd_);
    }
    fd_ = -1;
}

void TarSpool::keep(const std::uint8_t* data, std::size_t size)
{
    if (fd_ < 0)
        return;
    if (kept_ + size > limit_ || codec::write_all(fd_, data, size) != 0) {
        drop();
        return;
    }
    kept_ += size;
}

int TarSpool::take_whole()
{
    if (fd_ >= 0 && !rewind_descriptor(fd_))
        drop();
    return std::exchange(fd_, -1);
}

}  // namespace zip_service
