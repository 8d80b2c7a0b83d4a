#include "gfx/image_prefetch.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "gfx/internal.h"
#include "platform/posix/never_destroyed.h"
#include "platform/program_start.h"

namespace gfx {
namespace {

struct Prefetched {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool decoded = false;
    bool taken = false;
    HRESULT result = GD_OK;
    DecodedImage image;
};

class Prefetcher {
  public:
    void Start(const ResourceTable& table) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_started) {
            return;
        }
        m_started = true;
        for (std::size_t i = 0; i < table.count; ++i) {
            const ResourceEntry& entry = table.entries[i];
            if (IsGifResourceType(entry.type) && entry.data != nullptr && entry.size > 0) {
                Prefetched image;
                image.data = entry.data;
                image.size = entry.size;
                m_images.push_back(std::move(image));
            }
        }
        try {
            std::thread([this] { DecodeAll(); }).detach();
        } catch (const std::system_error&) {
            m_images.clear();  // each load decodes its image itself
        }
    }

    bool Take(const std::uint8_t* data, std::size_t size, HRESULT* result, DecodedImage* image) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (Prefetched& entry : m_images) {
            if (entry.data != data || entry.size != size || entry.taken) {
                continue;
            }
            m_decoded.wait(lock, [&entry] { return entry.decoded; });
            entry.taken = true;
            *result = entry.result;
            *image = std::move(entry.image);
            entry.image = DecodedImage{};
            return true;
        }
        return false;
    }

  private:
    // The list and each entry's bytes are fixed before the helper starts; only the results
    // change, under the lock.
    void DecodeAll() {
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            DecodedImage image;
            const HRESULT result = DecodeGif(m_images[i].data, m_images[i].size, &image);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_images[i].result = result;
                m_images[i].image = std::move(image);
                m_images[i].decoded = true;
            }
            m_decoded.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_decoded;
    bool m_started = false;
    std::vector<Prefetched> m_images;
};

// Never destroyed: the helper, detached, may still be decoding when the process ends (a lost
// display ends it on the spot, without joining anything).
Prefetcher& ThePrefetcher() {
    static posix::NeverDestroyed<Prefetcher> prefetcher;
    return *prefetcher;
}

// The program's start runs it; CreateSurface's use of TakePrefetchedImage links this file in.
[[maybe_unused]] const bool g_startsWithTheProgram = platform::SetProgramStartWork(&PrefetchImages);

}  // namespace

void PrefetchImages(const ResourceTable& table) {
    ThePrefetcher().Start(table);
}

bool TakePrefetchedImage(const std::uint8_t* data, std::size_t size, HRESULT* result,
                         DecodedImage* image) {
    return ThePrefetcher().Take(data, size, result, image);
}

}  // namespace gfx
