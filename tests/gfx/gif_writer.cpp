/*
 * Builds GIF files in memory for the decoder tests, in two ways. WriteGif has giflib encode a
 * single picture and collects its output through a callback, returning an empty vector if a step
 * fails. WriteRawGif writes the blocks byte by byte and does not check its input, so it can
 * produce frames off the screen, indices past the map or missing pixels. Both take colours as
 * 0xRRGGBB.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace gfx_test {
namespace {

// Output callback for giflib, which treats any return value other than the length as a write
// error. UserData is the vector given to EGifOpen, so that vector must live until the file is
// closed.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Bits n of a table with 2^(n+1) entries that holds `count`.
int TableBits(std::size_t count) {
    int bits = 0;
    // Three colours give bits 1, a table of four; 256 give 7. The cap is there because the GIF
    // field has three bits.
    while ((std::size_t{2} << bits) < count && bits < 7) {
        ++bits;
    }
    return bits;
}

// Low byte first, as GIF stores its words: 4097 becomes 0x01, 0x10.
void PutWord(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutTable(Bytes& out, const std::vector<std::uint32_t>& palette) {
    const std::size_t size = std::size_t{2} << TableBits(palette.size());
    for (std::size_t i = 0; i < size; ++i) {
        // Black fills the table up to the power of two that the header announces; a shorter table
        // would make a reader take the following bytes as colours.
        const std::uint32_t c = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
}

// 9-bit LZW codes of literals only, cleared often enough that the width never grows.
void PutImageData(Bytes& out, const std::vector<std::uint8_t>& indices) {
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    std::vector<int> codes{kClear};
    int sinceClear = 0;
    for (std::uint8_t index : indices) {
        // A decoder adds one table entry per code after the first, starting at 258. After 250
        // literals the last entry is 506, still below 512, where codes would grow to 10 bits.
        if (sinceClear == 250) {
            codes.push_back(kClear);
            sinceClear = 0;
        }
        codes.push_back(index);
        ++sinceClear;
    }
    codes.push_back(kEnd);

    Bytes packed;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up. The opening clear code, 256, yields byte 0x00
        // and leaves a single 1 bit, which becomes the lowest bit of the next byte.
        accumulator |= static_cast<std::uint32_t>(code) << bits;
        bits += 9;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) {
        packed.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
    }
    out.push_back(8);  // minimum code size
    // Image data travels in blocks of at most 255 bytes, each led by its length; the zero after
    // the loop ends the chain.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.push_back(0);
}

}  // namespace

Bytes WriteGif(const GifRecipe& recipe) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
    if (gif == nullptr) {
        return {};
    }
    std::vector<GifColorType> colors;
    for (std::uint32_t c : recipe.palette) {
        colors.push_back(GifColorType{static_cast<GifByteType>(c >> 16),
                                      static_cast<GifByteType>(c >> 8),
                                      static_cast<GifByteType>(c)});
    }
    // giflib accepts only a power of two as the colour count and returns null for others, in which
    // case the result is empty.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    // Once false, it skips the remaining encoding calls while the cleanup at the end still runs.
    bool ok = map != nullptr;
    EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, recipe.width, recipe.height, 8, recipe.backgroundIndex,
                                 map) == GIF_OK;
    // Has to come before the image descriptor, because a graphics control block applies to the
    // image after it.
    if (ok && recipe.transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = recipe.transparentIndex;
        std::array<GifByteType, 4> extension{};
        const std::size_t length = EGifGCBToExtension(&gcb, extension.data());
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                              extension.data()) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, recipe.width, recipe.height, recipe.interlace,
                                nullptr) == GIF_OK;
    std::vector<int> rows;
    // giflib only records the interlace flag and writes lines in the order they arrive, so the
    // four passes are laid out here. Seven rows go out as 0, 4, 2, 6, 1, 3, 5.
    if (recipe.interlace) {
        for (auto [first, step] :
             {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
            for (int row = first; row < recipe.height; row += step) {
                rows.push_back(row);
            }
        }
    } else {
        for (int row = 0; row < recipe.height; ++row) {
            rows.push_back(row);
        }
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(recipe.width));
    for (int row : rows) {
        for (int x = 0; x < recipe.width; ++x) {
            // The lookup is unchecked, so the recipe must hold width * height indices.
            line[static_cast<std::size_t>(x)] =
                recipe.indices[static_cast<std::size_t>(row * recipe.width + x)];
        }
        ok = ok && EGifPutLine(gif, line.data(), recipe.width) == GIF_OK;
    }
    // The close stands first so that it runs even after a failure: it writes the trailer and frees
    // the giflib handle.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // giflib works on its own copy of the map, so this one is still ours to free; null is
    // accepted.
    GifFreeMapObject(map);
    return ok ? out : Bytes{};
}

Bytes WriteRawGif(int screenWidth, int screenHeight, const std::vector<std::uint32_t>& palette,
                  const std::vector<RawImage>& images, int backgroundIndex) {
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, screenWidth);
    PutWord(out, screenHeight);
    const bool global = !palette.empty();
    // The top bit announces a global map and the low three bits give its size: four colours make
    // 0x80 | 0x70 | 1 = 0xF1.
    out.push_back(static_cast<std::uint8_t>((global ? 0x80 : 0) | 0x70 |
                                            (global ? TableBits(palette.size()) : 0)));
    out.push_back(static_cast<std::uint8_t>(backgroundIndex));
    out.push_back(0);
    if (global) {
        PutTable(out, palette);
    }
    for (const RawImage& image : images) {
        out.push_back(0x2C);
        PutWord(out, image.left);
        PutWord(out, image.top);
        PutWord(out, image.width);
        PutWord(out, image.height);
        const bool local = !image.localPalette.empty();
        // Same layout for a local map. The interlace bit stays clear, so the indices are in plain
        // row order.
        out.push_back(
            static_cast<std::uint8_t>(local ? 0x80 | TableBits(image.localPalette.size()) : 0));
        if (local) {
            PutTable(out, image.localPalette);
        }
        PutImageData(out, image.indices);
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace gfx_test
