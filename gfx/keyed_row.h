// Copying a row of pixels past a colour key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// A select per pixel without branches (the key's place in real images is unpredictable) over a
// fixed count of unaliased pixels, which the compiler turns into vector compares and blends even
// at -O2.
template <std::size_t kCount>
inline void KeyedBlock(std::uint16_t* __restrict out, const std::uint16_t* __restrict in,
                       std::uint16_t key) {
    for (std::size_t i = 0; i < kCount; ++i) {
        out[i] = in[i] == key ? out[i] : in[i];
    }
}

// count >= kCount pixels in blocks; the last block may overlap the one before, since selecting a
// pixel again leaves it as it is.
template <std::size_t kCount>
inline void KeyedBlocks(std::uint16_t* out, const std::uint16_t* in, std::size_t count,
                        std::uint16_t key) {
    std::size_t c = 0;
    for (; c + kCount <= count; c += kCount) {
        KeyedBlock<kCount>(out + c, in + c, key);
    }
    if (c < count) {
        KeyedBlock<kCount>(out + count - kCount, in + count - kCount, key);
    }
}

// Copies a row, leaving the target where the source holds the key. Narrow rows take narrower
// blocks.
inline void KeyedRow(std::uint16_t* out, const std::uint16_t* in, std::size_t count,
                     std::uint16_t key) {
    if (count >= 16) {
        KeyedBlocks<16>(out, in, count, key);
    } else if (count >= 8) {
        KeyedBlocks<8>(out, in, count, key);
    } else if (count >= 4) {
        KeyedBlocks<4>(out, in, count, key);
    } else {
        for (std::size_t c = 0; c < count; ++c) {
            // A mask, so that it stays a select and does not become a branch.
            const auto take = static_cast<std::uint16_t>(0u - static_cast<unsigned>(in[c] != key));
            out[c] = static_cast<std::uint16_t>((in[c] & take) | (out[c] & ~take));
        }
    }
}

// The same for the few pixels of a glyph's row, in blocks that never overlap: a block that
// reads pixels the one before has just written waits for that store to land, which costs more
// than the whole row.
inline void KeyedShortRow(std::uint16_t* out, const std::uint16_t* in, std::size_t count,
                          std::uint16_t key) {
    std::size_t c = 0;
    for (; c + 8 <= count; c += 8) {
        KeyedBlock<8>(out + c, in + c, key);
    }
    if (c + 4 <= count) {
        KeyedBlock<4>(out + c, in + c, key);
        c += 4;
    }
    for (; c < count; ++c) {
        const auto take = static_cast<std::uint16_t>(0u - static_cast<unsigned>(in[c] != key));
        out[c] = static_cast<std::uint16_t>((in[c] & take) | (out[c] & ~take));
    }
}

}  // namespace gfx
