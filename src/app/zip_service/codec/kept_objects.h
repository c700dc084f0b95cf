#pragma once

// What costs much to make, kept for whichever thread needs one next: libdeflate's compressors
// (whole_deflate.cpp), the zlib inflate streams that walk the pieces of a large ZIP entry
// (deflate_join.cpp), the bzip2 encoder's block memory, and the buffers that encoders and
// decoders hand from one piece to the next, made on one thread so that one allocator holds them.
// A user takes a kept one, or an empty one (a null pointer, an empty buffer) that it fills, and
// gives it back when it is fit for reuse; whatever is not kept is released as it goes.

#include "zip_service/codec/codec_error.h"

#include <mutex>
#include <vector>

namespace zip_service::codec {

template <typename Object> class KeptObjects {
public:
    // A kept object, or an empty one when none is free.
    Object take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty())
            return Object();
        Object object = std::move(free_.back());
        free_.pop_back();
        return object;
    }

    // Keeps the object for the next user; one that cannot be kept is released.
    void give_back(Object object) noexcept
    {
        try {
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(object));
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;
    std::vector<Object> free_;
};

// Deflate's levels, for zlib and libdeflate alike: CodecError for any other.
inline int checked_deflate_level(int level)
{
    if (level < 0 || level > 9)
        throw CodecError(CodecFault::Failed, "압축 수준은 0에서 9 사이여야 합니다.");
    return level;
}

}  // namespace zip_service::codec
