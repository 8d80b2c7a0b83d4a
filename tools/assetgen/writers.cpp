/*
 * Turns finished pictures into GIF, PNG and ICO files, reporting failure by a false result and a
 * message in why. The GIF writer and the palettised icon images share one palette scan, which
 * numbers the colours and leaves a map for turning each pixel into its index. Both PNG writers
 * hand a row-filling function to one libpng routine, while the icon file is assembled byte by byte
 * in memory and written in one go. Files are held by an owning pointer, so early returns close
 * them too.
 */
#include "writers.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace wavecycle::art {
namespace {

using Key = std::tuple<uint8_t, uint8_t, uint8_t>;

// A tuple has the ordering that std::map needs for its keys.
Key KeyOf(Rgb c) {
    return {c.r, c.g, c.b};
}

// Palette in order of first appearance, scanning rows top to bottom.
std::vector<Rgb> PaletteOf(const Canvas& canvas, std::map<Key, int>& index) {
    std::vector<Rgb> palette;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            Rgb c = canvas.Get(x, y);
            // The index offered is the palette size before the push, so map and palette stay in
            // step: red, white, red gives red 0 and white 1, and the second red inserts nothing.
            // This relies on index being empty at the start.
            if (index.emplace(KeyOf(c), static_cast<int>(palette.size())).second) {
                palette.push_back(c);
            }
        }
    }
    return palette;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The giflib output callback: UserData is the FILE handed to EGifOpen. Returning the count really
// written lets giflib notice a short write.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* file = static_cast<FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), file));
}

// Low byte first, as icon files need: 0x1234 goes out as 34 12. Bits above the lower 16 are
// dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // The low half goes first, so all four bytes end up in little-endian order.
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, palette (8-bit only), bottom-up XOR rows, AND mask.
std::vector<uint8_t> IconBitmap(const IconImage& image, std::string& why) {
    const Canvas& c = *image.canvas;
    const uint32_t w = static_cast<uint32_t>(c.Width());
    const uint32_t h = static_cast<uint32_t>(c.Height());
    const uint32_t bits = image.palettised ? 8 : 24;
    // Rows are padded to whole 32-bit words. A 48-pixel mask row needs 48 bits, and (48 + 31) / 32
    // = 2 words gives 8 bytes instead of 6.
    const uint32_t xorStride = ((w * bits + 31) / 32) * 4;
    const uint32_t andStride = ((w + 31) / 32) * 4;

    std::map<Key, int> index;
    std::vector<Rgb> palette;
    if (image.palettised) {
        palette = PaletteOf(c, index);
        if (palette.size() > 256) {
            // The empty result is the failure signal WriteIco tests for. A successful result
            // always holds at least the 40 header bytes.
            why = "icon image has more than 256 colours";
            return {};
        }
    }

    std::vector<uint8_t> out;
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, 2 * h);  // XOR and AND bitmaps stacked
    PutU16(out, 1);
    PutU16(out, bits);
    PutU32(out, 0);  // BI_RGB
    PutU32(out, (xorStride + andStride) * h);
    PutU32(out, 0);
    PutU32(out, 0);
    // This count must match the table written below, which has 256 entries however few colours the
    // image uses.
    PutU32(out, image.palettised ? 256 : 0);
    PutU32(out, 0);
    if (image.palettised) {
        for (size_t i = 0; i < 256; ++i) {
            // Entries past the image's own colours are filler; no pixel index refers to them.
            Rgb p = i < palette.size() ? palette[i] : Rgb{};
            // Bitmaps store blue, green, red, and each palette entry ends in a reserved zero byte.
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
            out.push_back(0);
        }
    }
    for (uint32_t row = 0; row < h; ++row) {
        // The bottom line is stored first: for h = 16, row 0 reads y = 15 and row 15 reads y = 0.
        const int y = static_cast<int>(h - 1 - row);
        const size_t start = out.size();
        for (uint32_t x = 0; x < w; ++x) {
            Rgb p = c.Get(static_cast<int>(x), y);
            if (image.palettised) {
                // The lookup always finds its colour, since PaletteOf scanned this same canvas,
                // and the limit of 256 keeps the index within a byte.
                out.push_back(static_cast<uint8_t>(index[KeyOf(p)]));
            } else {
                out.push_back(p.b);
                out.push_back(p.g);
                out.push_back(p.r);
            }
        }
        // Pads the row to its stride; a 5-pixel row at 24 bits grows from 15 to 16 bytes.
        out.resize(start + xorStride, 0);
    }
    // A zero mask bit means the pixel is drawn opaque, so the whole mask is just zeros.
    out.resize(out.size() + static_cast<size_t>(andStride) * h, 0);
    return out;
}

}  // namespace

bool WriteGif(const std::string& path, const Canvas& canvas, std::string& why) {
    std::map<Key, int> index;
    std::vector<Rgb> palette = PaletteOf(canvas, index);
    if (palette.size() > 256) {
        why = path + ": more than 256 colours";
        return false;
    }
    int bits = 1;
    // GIF colour tables hold a power of two entries. Five colours give bits = 3 and a table of 8;
    // one colour still gets bits = 1, and 256 colours give 8.
    while ((1u << bits) < palette.size()) {
        ++bits;
    }
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (map == nullptr) {
        why = "out of memory";
        return false;
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        map->Colors[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
    }
    // Through our own FILE so the file gets the usual permissions.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        GifFreeMapObject(map);
        why = path + ": cannot create";
        return false;
    }
    int error = 0;
    // From here giflib writes through the callback into file, which must stay open until
    // EGifCloseFile has run.
    GifFileType* gif = EGifOpen(file.get(), WriteToFile, &error);
    if (gif == nullptr) {
        GifFreeMapObject(map);
        why = path + ": " + GifErrorString(error);
        return false;
    }
    // False selects the 87a signature; this has to be set before the screen descriptor writes the
    // header.
    EGifSetGifVersion(gif, false);
    // The null map in the image descriptor makes the picture use the global palette given to the
    // screen descriptor.
    bool ok =
        EGifPutScreenDesc(gif, canvas.Width(), canvas.Height(), bits, 0, map) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, canvas.Width(), canvas.Height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(canvas.Width()));
    for (int y = 0; ok && y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            line[static_cast<size_t>(x)] =
                static_cast<GifPixelType>(index[KeyOf(canvas.Get(x, y))]);
        }
        ok = EGifPutLine(gif, line.data(), canvas.Width()) == GIF_OK;
    }
    // The error code is read here because closing frees gif.
    if (!ok) {
        why = path + ": " + GifErrorString(gif->Error);
    }
    GifFreeMapObject(map);
    // Closing also writes the end of the file, so it can fail by itself. It runs after an earlier
    // failure too, to release gif, and the test of ok keeps the first message.
    if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
        why = path + ": " + GifErrorString(error);
        ok = false;
    }
    // Output may still sit in the stdio buffer, and FileCloser ignores the result of fclose.
    // Flushing here brings a late error such as a full disk into the result.
    if (std::fflush(file.get()) != 0 && ok) {
        why = path + ": cannot write";
        ok = false;
    }
    return ok;
}

namespace {

// An 8-bit PNG of that colour type, without time stamps or text chunks; row(y, out) fills a row.
template <typename RowFiller>
bool WritePngRows(const std::string& path, int width, int height, int colourType, int channels,
                  RowFiller row, std::string& why) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        why = path + ": cannot create";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers failure of either allocation, since info stays null when png is null; the destroy
    // call accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    std::vector<png_byte> bytes(static_cast<size_t>(width) * channels);
    // libpng reports errors by longjmp; nothing with a destructor is created past this point.
    if (setjmp(png_jmpbuf(png))) {
        // Reached when a libpng call below fails and jumps back. Returning normally from here lets
        // bytes and file be released by their destructors.
        png_destroy_write_struct(&png, &info);
        why = path + ": write failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The one buffer is reused for every row, so the filler must set all width * channels
        // bytes.
        row(y, bytes.data());
        png_write_row(png, bytes.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Canvas& canvas, std::string& why) {
    return WritePngRows(
        path, canvas.Width(), canvas.Height(), PNG_COLOR_TYPE_RGB, 3,
        [&](int y, png_byte* out) {
            for (int x = 0; x < canvas.Width(); ++x) {
                const Rgb c = canvas.Get(x, y);
                out[static_cast<size_t>(x) * 3] = c.r;
                out[static_cast<size_t>(x) * 3 + 1] = c.g;
                out[static_cast<size_t>(x) * 3 + 2] = c.b;
            }
        },
        why);
}

bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string& why) {
    return WritePngRows(
        path, image.width, image.height, PNG_COLOR_TYPE_RGBA, 4,
        [&](int y, png_byte* out) {
            // Pixels lie row by row, four bytes each, without padding: at width 48, row 2 starts
            // at byte 2 * 48 * 4 = 384. The cast comes first so the product is computed in the
            // wider type.
            std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 4,
                        static_cast<size_t>(image.width) * 4, out);
        },
        why);
}

bool WriteIco(const std::string& path, const std::vector<IconImage>& images, std::string& why) {
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const IconImage& image : images) {
        // The null test must come first, as the others dereference the pointer. The directory has
        // one byte per dimension, which limits images to 256 pixels.
        if (image.canvas == nullptr || image.canvas->Width() > 256 ||
            image.canvas->Height() > 256) {
            why = "icon image missing or larger than 256 pixels";
            return false;
        }
        // All bitmaps are built before the directory, because its entries need their sizes and
        // offsets.
        bitmaps.push_back(IconBitmap(image, why));
        if (bitmaps.back().empty()) {
            return false;
        }
    }
    std::vector<uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 1);  // icon
    PutU16(out, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image, at 6 + 96 = 102
    // for six images.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Canvas& c = *images[i].canvas;
        out.push_back(static_cast<uint8_t>(c.Width() & 0xFF));  // 256 is written as 0
        out.push_back(static_cast<uint8_t>(c.Height() & 0xFF));
        out.push_back(0);  // colour count: 0 for 256 colours and more
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, images[i].palettised ? 8 : 24);
        PutU32(out, static_cast<uint32_t>(bitmaps[i].size()));
        PutU32(out, offset);
        // The next image follows directly. A palettised 48 x 48 image takes 40 + 1024 + 2304 + 384
        // = 3752 bytes, so if it comes first of six, the second starts at 3854.
        offset += static_cast<uint32_t>(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps) {
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    // Opened only once all images have been converted, so a rejected image leaves an existing file
    // untouched.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) {
        why = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace wavecycle::art
