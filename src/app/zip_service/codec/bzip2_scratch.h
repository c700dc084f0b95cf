#pragma once

#include <bzlib.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace zip_service::codec {

// libbz2's working memory for a block (7.5 MB to compress at level 9, 3.6 MB to decode), kept
// for the next block instead of being returned to the system and faulted in again page by
// page. Shared by the workers of one stream, it holds no more than they use at once; given
// to each worker's own allocator, the same memory would stay with every worker that ever
// used it.
class Bzip2Scratch {
public:
    // Makes strm take its working memory from here; before its Init call.
    void attach(bz_stream& strm)
    {
        strm.bzalloc = &Bzip2Scratch::allocate;
        strm.bzfree = &Bzip2Scratch::release;
        strm.opaque = this;
    }

    ~Bzip2Scratch()
    {
        for (const Buffer& buffer : free_)
            std::free(buffer.data);
    }

    static void* allocate(void* opaque, int items, int size)
    {
        auto& self = *static_cast<Bzip2Scratch*>(opaque);
        const std::size_t bytes = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
        {
            std::lock_guard lock(self.mutex_);
            for (auto it = self.free_.begin(); it != self.free_.end(); ++it) {
                if (it->size == bytes) {
                    void* data = it->data;
                    self.free_.erase(it);
                    self.sizes_.push_back({data, bytes});
                    return data;
                }
            }
        }
        void* data = std::malloc(bytes);
        if (data) {
            std::lock_guard lock(self.mutex_);
            self.sizes_.push_back({data, bytes});
        }
        return data;
    }

    static void release(void* opaque, void* data)
    {
        if (!data)
            return;
        auto& self = *static_cast<Bzip2Scratch*>(opaque);
        std::lock_guard lock(self.mutex_);
        for (auto it = self.sizes_.begin(); it != self.sizes_.end(); ++it) {
            if (it->data == data) {
                self.free_.push_back(*it);
                self.sizes_.erase(it);
                return;
            }
        }
    }

private:
    struct Buffer {
        void* data;
        std::size_t size;
    };

    std::mutex mutex_;
    std::vector<Buffer> free_;
    std::vector<Buffer> sizes_;  // in use, with their sizes
};

}  // namespace zip_service::codec
