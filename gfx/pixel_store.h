// The pixels of a surface, and what is known about where they hold a colour key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

// Columns [first, end) of one row.
struct ColumnSpan {
    int first = 0;
    int end = 0;
};

// Pixels of one surface (or of the back buffer, which the display and the surfaces that name
// it share): row after row, no padding.
//
// Keyed blits copy rows that hold no key pixel as opaque ones, so the store remembers for each
// row where its key pixels lie. Every way to change a pixel goes through Writable or Lock, which
// forget what they might invalidate: the index can never describe pixels that are gone. They
// also take a new stamp, for what others work out from the pixels (a font's glyph ink).
class PixelStore {
  public:
    // `pixels` holds width * height words.
    PixelStore(int width, int height, std::vector<std::uint16_t> pixels);
    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::uint16_t* Pixels() const { return m_pixels.data(); }
    // Moves on every Writable and Lock, and no two stores ever share one: whatever was worked
    // out from the pixels at a stamp still holds while the stamp is the same and the store is
    // not locked.
    std::uint64_t Stamp() const { return m_stamp; }
    bool Locked() const { return m_locks > 0; }

    // The pixels, for writing rows [top, bottom) only.
    std::uint16_t* Writable(int top, int bottom);
    // Direct access for the caller of GetBuffer: until the matching Unlock anything may be
    // written anywhere, so nothing is indexed meanwhile. Locks nest (the back buffer can be
    // locked through several surfaces).
    std::uint16_t* Lock();
    void Unlock();

    // Finds, for `key`, the key pixels of the rows not known yet (after a write, the rows it
    // wrote). False while the store is locked: then any pixel may be the key.
    bool IndexKey(std::uint16_t key);
    // After IndexKey succeeded for the row: whether columns [left, right) of it hold the key.
    bool RowHoldsKey(int row, int left, int right) const {
        const ColumnSpan& span = m_keySpans[static_cast<std::size_t>(row)];
        return span.first < right && span.end > left;
    }

  private:
    // A span whose first is kUnknown has not been looked at since the row last changed.
    static constexpr int kUnknown = -1;

    void Forget(int top, int bottom);

    int m_width;
    int m_height;
    std::vector<std::uint16_t> m_pixels;
    int m_locks = 0;
    std::uint64_t m_stamp;
    std::uint16_t m_indexedKey = 0;
    // One per row, for m_indexedKey: the columns from its first to its last key pixel, or
    // (width, width) when it has none.
    std::vector<ColumnSpan> m_keySpans;
    int m_unknownRows;  // spans that are kUnknown
};

// A stamp no store or surface has had yet; never 0. Any thread.
std::uint64_t NewStamp();
// The same at two moments only if no stamp was taken in between, anywhere: no store, surface,
// key or glyph changed. Never the same twice while any store is locked. Any thread.
std::uint64_t LatestStamp();

// Makes a black store; null when the size is out of range or memory is short.
std::shared_ptr<PixelStore> MakeStore(int width, int height);

}  // namespace gfx
