// Pixel stores and their index of key pixels.
#include "gfx/pixel_store.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "gfx/gd.h"

namespace gfx {

namespace {

// Shared by all stores and surfaces, so that a stamp names one store's pixels at one time.
std::atomic<std::uint64_t> g_nextStamp{1};
// Stores with at least one lock open: their pixels may change without a new stamp.
std::atomic<int> g_lockedStores{0};

}  // namespace

// Relaxed order is enough here: the atomic add alone makes each number unique, and the counter
// orders no other memory.
std::uint64_t NewStamp() {
    return g_nextStamp.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t LatestStamp() {
    // With a lock open, each call takes a number of its own, so two results never compare equal.
    // Otherwise the counter is only read: at 8 it gives 8 on every call until someone takes stamp
    // 8, and then 9.
    if (g_lockedStores.load(std::memory_order_relaxed) > 0) {
        return NewStamp();
    }
    return g_nextStamp.load(std::memory_order_relaxed);
}

PixelStore::PixelStore(int width, int height, std::vector<std::uint16_t> pixels)
    : m_width(width),
      m_height(height),
      m_pixels(std::move(pixels)),
      m_stamp(NewStamp()),
      m_keySpans(static_cast<std::size_t>(std::max(height, 0)), ColumnSpan{kUnknown, 0}),
      m_unknownRows(std::max(height, 0)) {}

std::uint16_t* PixelStore::Writable(int top, int bottom) {
    // Stamp and index are brought up to date before the caller writes, so each later round of
    // writing needs its own call; a pointer kept from an earlier one would bypass both.
    m_stamp = NewStamp();
    Forget(top, bottom);
    return m_pixels.data();
}

PixelStore::~PixelStore() {
    // A store destroyed with locks open still gives back its one count; otherwise LatestStamp
    // would hand out a new number on every call from then on.
    if (m_locks > 0) {
        g_lockedStores.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::uint16_t* PixelStore::Lock() {
    // Only the outermost lock counts, so g_lockedStores counts stores and not locks.
    if (m_locks++ == 0) {
        g_lockedStores.fetch_add(1, std::memory_order_relaxed);
    }
    m_stamp = NewStamp();
    Forget(0, m_height);
    return m_pixels.data();
}

void PixelStore::Unlock() {
    // Nothing to forget: Lock forgot everything and nothing is indexed while locked.
    if (m_locks > 0 && --m_locks == 0) {
        g_lockedStores.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool PixelStore::IndexKey(std::uint16_t key) {
    if (m_locks > 0) {
        return false;
    }
    // The index serves one key at a time: a blit with another key throws away every known row.
    if (key != m_indexedKey) {
        Forget(0, m_height);
        m_indexedKey = key;
    }
    if (m_unknownRows == 0) {
        return true;
    }
    for (int row = 0; row < m_height; ++row) {
        ColumnSpan& span = m_keySpans[static_cast<std::size_t>(row)];
        if (span.first != kUnknown) {
            continue;
        }
        const std::uint16_t* begin =
            m_pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width);
        const std::uint16_t* end = begin + m_width;
        const std::uint16_t* first = std::find(begin, end, key);
        if (first == end) {
            // With first at the width, RowHoldsKey is false for any range inside the row.
            span = ColumnSpan{m_width, m_width};
        } else {
            // No bound is needed, since the forward search has already found a key pixel. Keys in
            // columns 2 and 5 give the span [2, 6); columns 3 and 4 then count as keyed too, which
            // costs time but never a wrong pixel.
            const std::uint16_t* last = end - 1;
            while (*last != key) {
                --last;
            }
            span = ColumnSpan{static_cast<int>(first - begin), static_cast<int>(last - begin) + 1};
        }
        --m_unknownRows;
    }
    return true;
}

void PixelStore::Forget(int top, int bottom) {
    if (m_unknownRows == m_height) {
        return;  // nothing known: stores that are never a keyed source pay nothing
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, m_height);
    for (int row = top; row < bottom; ++row) {
        ColumnSpan& span = m_keySpans[static_cast<std::size_t>(row)];
        if (span.first != kUnknown) {
            // The old end may stay, as first alone marks the row unknown. Counting only rows that
            // were known keeps m_unknownRows exact when a row is forgotten twice.
            span.first = kUnknown;
            ++m_unknownRows;
        }
    }
}

std::shared_ptr<PixelStore> MakeStore(int width, int height) {
    if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSurfaceSide) ||
        height > static_cast<int>(kMaxSurfaceSide)) {
        return nullptr;
    }
    try {
        return std::make_shared<PixelStore>(
            width, height,
            std::vector<std::uint16_t>(
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace gfx
