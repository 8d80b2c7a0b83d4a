// The .ico decoder: picks the best entry of an icon file and draws it as straight ARGB.
#include "platform/icon_decode.h"

#include <cstdint>
#include <tuple>

namespace platform::detail {

namespace {

// Put together byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters: 0x34 0x12 gives 0x1234.
std::uint32_t Read16(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t Read32(const BYTE* p) {
    return Read16(p) | Read16(p + 2) << 16;
}

struct DibInfo {
    std::size_t offset = 0;  // of the bitmap header in the file
    // Bytes from the bitmap header to the end of the entry; DecodeDib checks its offsets against
    // this.
    std::size_t size = 0;
    int width = 0;
    // Rows of the picture alone, half of what the bitmap header states.
    int height = 0;
    int bitCount = 0;
};

// Reads an entry's bitmap header; false for anything this decoder cannot draw (PNG entries,
// compressed or odd bitmaps, sizes that do not fit the data).
bool ReadDib(const BYTE* data, std::size_t size, std::size_t offset, std::size_t length,
             DibInfo& info) {
    // The offset is tested first so that size - offset cannot wrap. The 40 bytes cover every
    // header field read here and the palette count DecodeDib reads at offset 32.
    if (offset > size || length > size - offset || length < 40)
        return false;
    const BYTE* p = data + offset;
    const std::uint32_t headerSize = Read32(p);
    const auto width = static_cast<std::int32_t>(Read32(p + 4));
    const auto doubleHeight = static_cast<std::int32_t>(Read32(p + 8));
    const std::uint32_t bitCount = Read16(p + 14);
    const std::uint32_t compression = Read32(p + 16);
    if (headerSize < 40 || headerSize > length || compression != 0)
        return false;
    // The stated height counts the colour rows and the mask rows together, so a 32-row icon says
    // 64 and an odd number is refused. Negative heights fail here too, which lets DecodeDib take
    // the rows as bottom-up.
    if (width < 1 || width > 256 || doubleHeight < 2 || doubleHeight > 512 || doubleHeight % 2 != 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    info = DibInfo{offset, length, width, doubleHeight / 2, static_cast<int>(bitCount)};
    return true;
}

// Expects an info that ReadDib filled: the header fields are read again without a check, and the
// sizes are taken to be in range. Gives an empty image when the colour data, or a mask that is
// needed, does not fit the entry.
host::Image DecodeDib(const BYTE* file, const DibInfo& info) {
    const BYTE* p = file + info.offset;
    const std::size_t headerSize = Read32(p);
    const int bpp = info.bitCount;
    std::size_t paletteCount = 0;
    if (bpp <= 8) {
        paletteCount = Read32(p + 32);
        // A count of 0 stands for the full palette, 16 colours at 4 bits; one that is too large is
        // cut to the same number.
        if (paletteCount == 0 || paletteCount > (1u << bpp))
            paletteCount = std::size_t{1} << bpp;
    }
    const std::size_t w = static_cast<std::size_t>(info.width);
    const std::size_t h = static_cast<std::size_t>(info.height);
    // Rows are padded to whole 4-byte units. At 20 pixels of 4 bits, 80 bits round up to 12 bytes,
    // while the mask row's 20 bits take 4.
    const std::size_t xorStride = (w * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    const std::size_t andStride = (w + 31) / 32 * 4;
    const std::size_t paletteOffset = headerSize;
    const std::size_t xorOffset = paletteOffset + paletteCount * 4;
    const std::size_t andOffset = xorOffset + xorStride * h;
    if (andOffset > info.size)
        return {};
    // 32-bit entries may leave the mask out; others need it for transparency.
    const bool hasMask = andOffset + andStride * h <= info.size;
    if (!hasMask && bpp != 32)
        return {};

    host::Image image;
    image.width = info.width;
    image.height = info.height;
    image.argb.assign(w * h, 0);
    bool anyAlpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = h - 1 - y;  // bottom-up
        const BYTE* line = p + xorOffset + row * xorStride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            if (bpp == 32) {
                const BYTE* q = line + x * 4;
                pixel = static_cast<std::uint32_t>(q[3]) << 24 |
                        static_cast<std::uint32_t>(q[2]) << 16 |
                        static_cast<std::uint32_t>(q[1]) << 8 | q[0];
                // Remembers whether any pixel has alpha at all, which decides below whether the
                // mask is used.
                anyAlpha = anyAlpha || q[3] != 0;
            } else if (bpp == 24) {
                const BYTE* q = line + x * 3;
                pixel = 0xFF000000u | static_cast<std::uint32_t>(q[2]) << 16 |
                        static_cast<std::uint32_t>(q[1]) << 8 | q[0];
            } else {
                const std::size_t bit = x * static_cast<std::size_t>(bpp);
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 2 starts at bit 8
                // and is shifted down by 4, and pixel 3 at bit 12 by 0, both from byte 1.
                const unsigned shift = static_cast<unsigned>(8 - bpp - static_cast<int>(bit % 8));
                const std::size_t index = (line[bit / 8] >> shift) & ((1u << bpp) - 1);
                if (index < paletteCount) {
                    const BYTE* q = p + paletteOffset + index * 4;
                    pixel = 0xFF000000u | static_cast<std::uint32_t>(q[2]) << 16 |
                            static_cast<std::uint32_t>(q[1]) << 8 | q[0];
                } else {
                    // An index beyond a short palette is drawn opaque black instead of reading
                    // colour data as a palette entry.
                    pixel = 0xFF000000u;
                }
            }
            image.argb[y * w + x] = pixel;
        }
    }
    // A 32-bit picture whose alpha is zero throughout would be invisible, so it goes on to the
    // mask, or becomes opaque where there is none.
    if (bpp == 32 && anyAlpha)
        return image;
    for (std::size_t y = 0; y < h; ++y) {
        const BYTE* mask = hasMask ? p + andOffset + (h - 1 - y) * andStride : nullptr;
        for (std::size_t x = 0; x < w; ++x) {
            // One bit a pixel, highest bit first: pixel 10 is bit 5 of byte 1. A set bit means
            // transparent.
            const bool transparent = mask != nullptr && ((mask[x / 8] >> (7 - x % 8)) & 1) != 0;
            auto& pixel = image.argb[y * w + x];
            pixel = transparent ? (pixel & 0x00FFFFFFu) : (pixel | 0xFF000000u);
        }
    }
    return image;
}

}  // namespace

host::Image DecodeIcon(const BYTE* data, std::size_t size) {
    if (data == nullptr || size < 6 || Read16(data) != 0 || Read16(data + 2) != 1)
        return {};
    const std::size_t count = Read16(data + 4);
    // The directory starts at byte 6 with 16 bytes an entry, so two entries need at least 38
    // bytes.
    if (count == 0 || 6 + count * 16 > size)
        return {};
    // Best entry: true colour first, then at least 32 x 32, then the largest, then the deepest.
    bool found = false;
    DibInfo best;
    std::tuple<bool, bool, int, int> bestRank{};
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* entry = data + 6 + i * 16;
        DibInfo info;
        // The entry gives its data's length at byte 8 and its offset at byte 12. Size and depth
        // for the ranking come from the bitmap header, not from the directory.
        if (!ReadDib(data, size, Read32(entry + 12), Read32(entry + 8), info))
            continue;
        const std::tuple<bool, bool, int, int> rank{info.bitCount >= 24,
                                                    info.width >= 32 && info.height >= 32,
                                                    info.width * info.height, info.bitCount};
        // Tuples compare from the left, so 16 x 16 at 32 bits beats 48 x 48 at 8 bits. Between
        // equal ranks the earlier entry stays.
        if (!found || rank > bestRank) {
            found = true;
            best = info;
            bestRank = rank;
        }
    }
    return found ? DecodeDib(data, best) : host::Image{};
}

}  // namespace platform::detail
