// Surfaces from image resources: a tiny GIF written with giflib (palette and key), broken and
// missing resources, and the program's own artwork read as the chart program reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gd.h"
#include "gif_writer.h"
#include "platform/coredll.h"
#include "platform/resources.h"
#include "surface_util.h"

namespace {

using gfx_test::Bytes;
using gfx_test::ReadPixels;

// 0xFF00FF in RGB565: red 0xFF keeps five bits (0xF800), green 0 adds nothing, and blue 0xFF keeps
// five bits (0x001F).
constexpr std::uint16_t kMagenta = 0xF81F;

// The same size, all white.
Bytes WhiteGif() {
    gfx_test::GifRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    // A palette needs at least two entries, so black is there only to fill it; every index is 0,
    // and no pixel matches the magenta key used later.
    recipe.palette = {0xFFFFFF, 0x000000};
    recipe.indices = {0, 0, 0, 0, 0, 0};
    return gfx_test::WriteGif(recipe);
}

// Palette entry 0 is magenta, so the rows read magenta, white, magenta and then blue, green,
// magenta: three key pixels and three that a keyed blit must copy.
Bytes TinyGif() {
    gfx_test::GifRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.palette = {0xFF00FF, 0xFFFFFF, 0x0000FF, 0x00FF00};
    recipe.indices = {0, 1, 0, 2, 3, 0};
    return gfx_test::WriteGif(recipe);
}

TEST(ResourceTest, GifResourceBecomesAKeyableSurface) {
    const Bytes tiny = TinyGif();
    const Bytes white = WhiteGif();
    // Half of a valid file: the start is still that of a real GIF, but the data breaks off early.
    const Bytes broken(tiny.begin(), tiny.begin() + static_cast<std::ptrdiff_t>(tiny.size() / 2));
    // Entries hold pointers into the vectors above, so those must outlive every load. Entry 9
    // carries valid GIF bytes under the type PNG, so its refusal can come only from the type.
    const ResourceEntry entries[] = {
        {7, L"GIF", tiny.data(), tiny.size()},
        {10, L"GIF", white.data(), white.size()},
        {8, L"GIF", broken.data(), broken.size()},
        {9, L"PNG", tiny.data(), tiny.size()},
    };
    const ResourceTable table{entries, std::size(entries)};
    const HINSTANCE instance = InstanceFromResourceTable(&table);

    CGapiSurface image;
    ASSERT_EQ(image.CreateSurface(instance, 7, L"GIF"), GD_OK);
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(ReadPixels(image),
              (std::vector<std::uint16_t>{kMagenta, 0xFFFF, kMagenta, 0x001F, 0x07E0, kMagenta}));

    // Keyed onto grey: magenta pixels leave the grey; the others are copied.
    ASSERT_EQ(image.SetColorKey(0xFF00FF), GD_OK);
    CGapiSurface target;
    ASSERT_EQ(target.CreateSurface(3, 2), GD_OK);
    ASSERT_EQ(target.FillRect(nullptr, 0x808080, 0, nullptr), GD_OK);
    ASSERT_EQ(target.BltFast(0, 0, &image, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    // 0x808080 in RGB565: 16 << 11 is 0x8000, 32 << 5 is 0x0400, and blue adds 0x0010.
    const std::uint16_t grey = 0x8410;
    EXPECT_EQ(ReadPixels(target),
              (std::vector<std::uint16_t>{grey, 0xFFFF, grey, 0x001F, 0x07E0, grey}));

    // A new image replaces the old one and its key.
    CGapiSurface other;
    ASSERT_EQ(other.CreateSurface(instance, 7, L"gif"), GD_OK);  // the type in any case
    // The target still shows grey at pixels 0, 2 and 5. With the key gone the KEYSRC flag skips
    // nothing, so magenta must cover them; a key left over from the old image would keep the grey
    // and differ from the unkeyed copy in other.
    ASSERT_EQ(image.CreateSurface(instance, 7, L"GIF"), GD_OK);
    ASSERT_EQ(target.BltFast(0, 0, &image, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(target), ReadPixels(other));

    // A key-free image replaced by one of the same size with key pixels, keyed the same.
    CGapiSurface swapped;
    ASSERT_EQ(swapped.CreateSurface(instance, 10, L"GIF"), GD_OK);
    ASSERT_EQ(swapped.SetColorKey(0xFF00FF), GD_OK);
    ASSERT_EQ(target.BltFast(0, 0, &swapped, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(target), std::vector<std::uint16_t>(6, 0xFFFF));
    // Back to grey, so that a skipped pixel can be told from the white left by the previous blit.
    ASSERT_EQ(target.FillRect(nullptr, 0x808080, 0, nullptr), GD_OK);
    ASSERT_EQ(swapped.CreateSurface(instance, 7, L"GIF"), GD_OK);
    // Loading dropped the key, so it has to be set again. Anything remembered about the white
    // image having no key pixels must not survive the load, or magenta would be copied here.
    ASSERT_EQ(swapped.SetColorKey(0xFF00FF), GD_OK);
    ASSERT_EQ(target.BltFast(0, 0, &swapped, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(target),
              (std::vector<std::uint16_t>{grey, 0xFFFF, grey, 0x001F, 0x07E0, grey}));

    struct Failure {
        DWORD id;
        LPCWSTR type;
        HRESULT code;
    };
    // 0x10007 has 7 in its low 16 bits, so a lookup that cut the id to a word would wrongly find
    // entry 7. GIFS catches a comparison of the first three letters only, and MAKEINTRESOURCEW(2)
    // is a number in a pointer's place, which must not be read as a string. An unsupported type is
    // reported as such even where the table has no entry of that id and type.
    const Failure failures[] = {
        {8, L"GIF", GDERR_BADIMAGE},
        {99, L"GIF", GDERR_RESOURCENOTFOUND},
        {0x10007, L"GIF", GDERR_RESOURCENOTFOUND},
        {9, L"PNG", GDERR_UNSUPPORTEDFORMAT},
        {7, L"GIFS", GDERR_UNSUPPORTEDFORMAT},
        {7, MAKEINTRESOURCEW(2), GDERR_UNSUPPORTEDFORMAT},
        {7, nullptr, GDERR_INVALIDPARAMS},
    };
    for (const Failure& f : failures) {
        // Refill the surface before each failure; otherwise a width of 0 could be left over from
        // the case before.
        ASSERT_EQ(image.CreateSurface(instance, 7, L"GIF"), GD_OK);
        EXPECT_EQ(image.CreateSurface(instance, f.id, f.type), f.code) << f.id;
        EXPECT_EQ(image.GetWidth(), 0u) << f.id;  // left empty
        EXPECT_EQ(target.BltFast(0, 0, &image, nullptr, 1, nullptr), GDERR_EMPTYSURFACE);
    }
}

// A file that cannot be opened gives empty Bytes and no error here; the test then stops at the
// CreateSurface assertion for that image. The stream iterators read raw bytes and skip no
// whitespace.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ResourceTest, ProgramArtworkLoadsAsTheChartLoadsIt) {
    const std::string dir = WAVECYCLE_ASSETS_DIR;
    const Bytes background = ReadFile(dir + "/background.gif");
    const Bytes picker = ReadFile(dir + "/picker.gif");
    const Bytes icons = ReadFile(dir + "/icons.gif");
    const Bytes large = ReadFile(dir + "/large_font.gif");
    const Bytes small = ReadFile(dir + "/small_font.gif");
    const ResourceEntry entries[] = {
        {106, L"GIF", background.data(), background.size()},
        {124, L"GIF", picker.data(), picker.size()},
        {120, L"GIF", icons.data(), icons.size()},
        {102, L"GIF", large.data(), large.size()},
        {123, L"GIF", small.data(), small.size()},
    };
    const ResourceTable table{entries, std::size(entries)};
    const HINSTANCE instance = InstanceFromResourceTable(&table);

    struct Image {
        DWORD id;
        DWORD width;
        DWORD height;
    };
    for (const Image& expected : {Image{106, 240, 320}, Image{124, 244, 240}, Image{120, 33, 11}}) {
        CGapiSurface surface;
        ASSERT_EQ(surface.CreateSurface(instance, expected.id, L"GIF"), GD_OK) << expected.id;
        EXPECT_EQ(surface.GetWidth(), expected.width);
        EXPECT_EQ(surface.GetHeight(), expected.height);
    }

    // The fonts: 96 cells each, line heights 19 and 15, spaces 4 and 3 pixels wide.
    struct Font {
        DWORD id;
        DWORD height;
        DWORD spaceWidth;
    };
    for (const Font& expected : {Font{102, 19, 4}, Font{123, 15, 3}}) {
        CGapiBitmapFont font;
        // The order matters: a load discards the key, so SetColorKey follows it, and CreateFont
        // comes last, when both pixels and key are in place.
        ASSERT_EQ(font.CreateSurface(instance, expected.id, L"GIF"), GD_OK);
        ASSERT_EQ(font.SetColorKey(0xFF00FF), GD_OK);
        ASSERT_EQ(font.CreateFont(0, nullptr), GD_OK) << expected.id;
        EXPECT_EQ(font.GetHeight(), expected.height);
        CGapiSurface screen;
        ASSERT_EQ(screen.CreateSurface(240, 320), GD_OK);
        DWORD width = 0;
        // A lone space is drawn to measure it: its width comes back through the last argument.
        ASSERT_EQ(screen.DrawTextW(0, 0, L" ", &font, 0, nullptr, &width), GD_OK);
        EXPECT_EQ(width, expected.spaceWidth);
        // A date drawn right-aligned at the screen's edge stays inside it and leaves ink.
        ASSERT_EQ(
            screen.DrawTextW(240, 300, L"26/7/1975", &font, GDDRAWTEXT_RIGHT, nullptr, &width),
            GD_OK);
        // The variable held 4 or 3 from the space, so a value above 20 also shows that this call
        // wrote it.
        EXPECT_GT(width, 20u);
        const std::vector<std::uint16_t> pixels = ReadPixels(screen);
        int ink = 0;
        for (std::uint16_t p : pixels) {
            // The new screen is black, so any non-zero pixel was drawn by the text. At y 300 even
            // the 19-pixel line ends at row 318, inside the 320 rows.
            ink += p != 0 ? 1 : 0;
        }
        EXPECT_GT(ink, 20);
    }
}

}  // namespace
