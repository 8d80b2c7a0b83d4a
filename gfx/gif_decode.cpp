/*
 * Turns GIF bytes into a 565 canvas the size of the GIF's logical screen. DecodeGif checks the
 * arguments, empties the result and maps a failed allocation to an error code. Decode then opens
 * giflib over a MemoryReader, fills the canvas with the background colour and walks the records up
 * to the first image, whose rows ReadImage paints through a palette. The caller's image is filled
 * after everything has succeeded, so a failure partway leaves it empty.
 */
#include "gfx/gif_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "gfx/gd.h"
#include "gfx/internal.h"

namespace gfx {
namespace {

// Borrows the caller's bytes; position stays at or below size, and giflib reaches this through
// UserData.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // Without this test a negative length would become a huge size_t. Zero tells giflib that the
    // input has ended.
    if (length <= 0 || reader->position >= reader->size) {
        return 0;
    }
    // A request past the end gets what is left: with size 10, position 8 and length 5, two bytes
    // are copied, and giflib sees the short count.
    const std::size_t count =
        std::min(static_cast<std::size_t>(length), reader->size - reader->position);
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

using Palette = std::array<std::uint16_t, 256>;

// The map's colours in 565; `count` is how many indices are valid.
bool ReadPalette(const ColorMapObject* map, Palette* palette, int* count) {
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
        return false;
    }
    *count = std::min(map->ColorCount, 256);
    for (int i = 0; i < *count; ++i) {
        const GifColorType& c = map->Colors[i];
        (*palette)[static_cast<std::size_t>(i)] =
            Rgb565((DWORD{c.Red} << 16) | (DWORD{c.Green} << 8) | DWORD{c.Blue});
    }
    return true;
}

// Steps through the extension's sub-blocks until giflib gives a null block, which leaves the
// stream at the next record. The contents are dropped, a transparent index among them.
bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return false;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// Reads the image whose descriptor was just read into the screen-sized pixels.
HRESULT ReadImage(GifFileType* gif, std::vector<std::uint16_t>& pixels) {
    const GifImageDesc& desc = gif->Image;
    // Widened to 64 bits so that the sums below cannot overflow an int.
    const std::int64_t left = desc.Left;
    const std::int64_t top = desc.Top;
    const std::int64_t width = desc.Width;
    const std::int64_t height = desc.Height;
    // The rectangle must lie inside the screen, because readRow writes without a bounds check of
    // its own. On a screen 100 wide, left 90 with width 20 reaches 110 and is refused.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > gif->SWidth ||
        top + height > gif->SHeight) {
        return GDERR_BADIMAGE;
    }
    Palette palette{};
    int colorCount = 0;
    // The image's own colour map wins over the screen's; with neither, the indices have no meaning
    // and the image is refused.
    if (!ReadPalette(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap, &palette,
                     &colorCount)) {
        return GDERR_BADIMAGE;
    }

    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    const std::size_t screenWidth = static_cast<std::size_t>(gif->SWidth);
    auto readRow = [&](std::int64_t row) {
        if (DGifGetLine(gif, line.data(), static_cast<int>(width)) == GIF_ERROR) {
            return false;
        }
        // Row counts from the image's top: with screen width 100, top 2, left 5 and row 3, writing
        // starts at pixel 505.
        std::uint16_t* out = pixels.data() + static_cast<std::size_t>(top + row) * screenWidth +
                             static_cast<std::size_t>(left);
        for (std::size_t i = 0; i < line.size(); ++i) {
            const int index = line[i];
            // An index beyond the map fails the whole image instead of painting an unset palette
            // entry.
            if (index >= colorCount) {
                return false;
            }
            out[i] = palette[static_cast<std::size_t>(index)];
        }
        return true;
    };

    // Interlaced rows arrive in four passes, and giflib hands them over in file order. For height
    // 10 the passes are 0 8, then 4, then 2 6, then 1 3 5 7 9, so each row is written once.
    if (desc.Interlace) {
        constexpr std::array<int, 4> kStart{0, 4, 2, 1};
        constexpr std::array<int, 4> kStep{8, 8, 4, 2};
        for (std::size_t pass = 0; pass < kStart.size(); ++pass) {
            for (std::int64_t row = kStart[pass]; row < height; row += kStep[pass]) {
                if (!readRow(row)) {
                    return GDERR_BADIMAGE;
                }
            }
        }
    } else {
        for (std::int64_t row = 0; row < height; ++row) {
            if (!readRow(row)) {
                return GDERR_BADIMAGE;
            }
        }
    }
    return GD_OK;
}

HRESULT Decode(const std::uint8_t* data, std::size_t size, DecodedImage* image) {
    MemoryReader reader{data, size, 0};
    int error = 0;
    // The reader is declared before the handle, so it outlives the close.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) {
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? GDERR_OUTOFMEMORY : GDERR_BADIMAGE;
    }
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    // Checked before the canvas is allocated, so the header cannot ask for more than the largest
    // surface.
    if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSurfaceSide) ||
        height > static_cast<int>(kMaxSurfaceSide)) {
        return GDERR_BADIMAGE;
    }

    // Stays 0 when there is no screen map or the background index falls outside it.
    std::uint16_t background = 0;
    if (gif->SColorMap != nullptr && gif->SColorMap->Colors != nullptr &&
        gif->SBackGroundColor >= 0 && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        background = Rgb565((DWORD{c.Red} << 16) | (DWORD{c.Green} << 8) | DWORD{c.Blue});
    }
    std::vector<std::uint16_t> pixels(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background);

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return GDERR_BADIMAGE;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipExtension(gif.get())) {
                return GDERR_BADIMAGE;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            return GDERR_BADIMAGE;  // the file ends (or breaks) before its first image
        }
        // Fills gif->Image, which ReadImage relies on, and readies the stream for DGifGetLine.
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return GDERR_BADIMAGE;
        }
        const HRESULT result = ReadImage(gif.get(), pixels);
        if (result != GD_OK) {
            return result;
        }
        break;
    }
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return GD_OK;
}

}  // namespace

HRESULT DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* image) {
    if (image == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    *image = DecodedImage{};
    if (data == nullptr || size == 0) {
        return GDERR_BADIMAGE;
    }
    // Unwinding closes the giflib handle before the handler runs.
    try {
        return Decode(data, size, image);
    } catch (const std::bad_alloc&) {
        *image = DecodedImage{};
        return GDERR_OUTOFMEMORY;
    }
}

}  // namespace gfx
