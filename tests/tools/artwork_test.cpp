// Checks the committed artwork against the positions, sizes and colours the program relies on.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Decodes the asset files and asserts exact pixels, sizes and bytes in them. LoadGif turns a GIF
// into an Image, which the tests probe through At, Count and InkBox; for the font strips, Cells
// splits the mark row into glyph cells that TextWidth and DrawText then use. A failed load reports
// itself and yields an empty image, so the pixel tests assert a dimension before they look inside,
// and the text tests assert 96 cells before indexing by character. The icon tests read the ICO
// bytes directly and the PNGs through libpng, and the last test runs the generator into a
// temporary directory and compares its output with the assets.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both colours when a
// comparison fails.
void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Marks transparent pixels: DrawText skips it, and in a font strip's top row it separates the
// cells.
constexpr Rgb kKey{255, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{200, 200, 200};
constexpr Rgb kLavender{192, 192, 255};

// Drops the low bits of each channel. Grey 200 gives 25, 50 and 25, packed as 0xCE59.
uint16_t To565(Rgb c) {
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// Scales each channel to the nearest step instead of cutting bits off: red 200 becomes (200 * 31 +
// 127) / 255 = 24, where To565 gives 25. A colour on which both agree does not depend on which
// conversion a display path uses.
uint16_t To565Rounded(Rgb c) {
    auto scale = [](int v, int max) { return (v * max + 127) / 255; };
    return static_cast<uint16_t>((scale(c.r, 31) << 11) | (scale(c.g, 63) << 5) | scale(c.b, 31));
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // A point outside the image fails the test and then reads as black, so a wrong coordinate
    // never indexes past the vector.
    Rgb At(int x, int y) const {
        EXPECT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << x << "," << y;
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return {};
        }
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // Counts pixels equal to c in x0..x1, y0..y1 (inclusive).
    int Count(int x0, int y0, int x1, int y1, Rgb c) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Points outside the image go through At, so an oversized window is reported as a
                // failure and not silently cut.
                n += At(x, y) == c ? 1 : 0;
            }
        }
        return n;
    }
    // Both ends are inclusive, as in Count: (0, 0, 239, 299) is 240 * 300 = 72000. Count equal to
    // Area therefore means that every pixel in the window has the colour.
    int Area(int x0, int y0, int x1, int y1) const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

// WAVECYCLE_ASSETS_DIR has to be defined by the build as a string literal without a trailing slash
// being needed.
std::string AssetPath(const std::string& name) {
    return std::string(WAVECYCLE_ASSETS_DIR) + "/" + name;
}

// Reads the first frame only. On any failure the result is a 0 by 0 image and the test is already
// marked failed.
Image LoadGif(const std::string& name) {
    Image image;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(AssetPath(name).c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << name << ": " << GifErrorString(error);
        return image;
    }
    // The file is open from here on, so every later return has to close it.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        ADD_FAILURE() << name << ": does not decode";
        DGifCloseFile(gif, &error);
        return image;
    }
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own palette takes precedence over the file's global one, as the GIF format
    // defines.
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    EXPECT_EQ(frame.ImageDesc.Left, 0);
    EXPECT_EQ(frame.ImageDesc.Top, 0);
    EXPECT_EQ(frame.ImageDesc.Width, gif->SWidth);
    EXPECT_EQ(frame.ImageDesc.Height, gif->SHeight);
    // EXPECT does not leave the function, so the size is tested again as a branch: the loop below
    // reads a full screen of indices, and a smaller frame's RasterBits would end before that.
    if (map == nullptr || frame.ImageDesc.Width != gif->SWidth ||
        frame.ImageDesc.Height != gif->SHeight) {
        ADD_FAILURE() << name << ": no palette or partial frame";
        DGifCloseFile(gif, &error);
        return image;
    }
    image.width = gif->SWidth;
    image.height = gif->SHeight;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    for (size_t i = 0; i < count; ++i) {
        const int index = frame.RasterBits[i];
        EXPECT_LT(index, map->ColorCount);
        // An index past the palette has just been reported; clamping it to the last entry keeps
        // the read inside the table.
        const GifColorType c = map->Colors[std::min(index, map->ColorCount - 1)];
        image.pixels.push_back({c.Red, c.Green, c.Blue});
    }
    // Frees the raster and both palettes, so it has to come after the pixels are copied.
    DGifCloseFile(gif, &error);
    return image;
}

// A file that cannot be opened gives an empty vector, not an error, so callers need their own size
// check.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ink bounding box of pixels not equal to background inside a window.
struct Box {
    // Starts inside out, so the first ink pixel replaces all four edges. Right stays -1 only when
    // no pixel was found, which is what Empty tests.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// The window is inclusive and the resulting edges are image coordinates, not offsets within the
// window.
Box InkBox(const Image& img, int x0, int y0, int x1, int y1, Rgb background) {
    Box box;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (!(img.At(x, y) == background)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST(Artwork, ImagesHaveTheirSizes) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case& c :
         {Case{"background.gif", 240, 320}, Case{"picker.gif", 244, 240}, Case{"icons.gif", 33, 11},
          Case{"large_font.gif", 1620, 19}, Case{"small_font.gif", 1215, 15}}) {
        SCOPED_TRACE(c.name);
        const Image img = LoadGif(c.name);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
    }
}

TEST(Artwork, ResourceScriptNamesEveryAsset) {
    std::ifstream in(AssetPath("resources.rc"));
    std::vector<std::string> lines;
    // A missing script yields no lines, which then fails the comparison with the expected list.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "101 ICON \"wavecycle.ico\"", "102 GIF \"large_font.gif\"", "106 GIF \"background.gif\"",
        "120 GIF \"icons.gif\"",      "123 GIF \"small_font.gif\"", "124 GIF \"picker.gif\"",
    };
    // Sorting makes the order in the script irrelevant. The expected list has to be in text order,
    // which equals numeric order here because all ids have three digits.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected);
    for (const char* name : {"wavecycle.ico", "large_font.gif", "background.gif", "icons.gif",
                             "small_font.gif", "picker.gif"}) {
        EXPECT_TRUE(fs::is_regular_file(AssetPath(name))) << name;
    }
}

TEST(Background, ChartAreaBlackAndNoKeyColour) {
    const Image img = LoadGif("background.gif");
    ASSERT_EQ(img.width, 240);
    // The chart area is rows 0 to 299; the axis labels begin at row 301.
    EXPECT_EQ(img.Count(0, 0, 239, 299, kBlack), img.Area(0, 0, 239, 299));
    EXPECT_EQ(img.Count(0, 0, 239, 319, kKey), 0);
}

TEST(Background, OddDayNumbersCentredUnderTheirColumns) {
    const Image img = LoadGif("background.gif");
    ASSERT_EQ(img.height, 320);
    // The bottom left corner supplies the band's colour, so the test does not fix which colour
    // that is.
    const Rgb band = img.At(0, 319);
    // The axis is grey on rows 301 to 305 only, and nowhere else.
    EXPECT_EQ(img.Count(0, 0, 239, 300, kGrey) + img.Count(0, 306, 239, 319, kGrey), 0);
    // Day d owns the seven columns around x = 7 * d + 11: day 1 has 15 to 21, day 31 has 225 to
    // 231. Neighbouring windows touch without overlapping, so ink belongs to one day only.
    for (int d = 1; d <= 31; ++d) {
        SCOPED_TRACE(d);
        const Box box = InkBox(img, 7 * d + 8, 301, 7 * d + 14, 305, band);
        if (d % 2 == 0) {
            EXPECT_TRUE(box.Empty());
            continue;
        }
        ASSERT_FALSE(box.Empty());
        // Comparing sums avoids rounding: day 1's label spans 17 to 19, and 17 + 19 = 36 = 2 * 18.
        // A label one pixel off centre fails.
        EXPECT_EQ(box.left + box.right, 2 * (7 * d + 11));
        EXPECT_EQ(box.top, 301);
        EXPECT_EQ(box.bottom, 305);
        // Single digits are 3 pixels wide, and two of them with a one-pixel gap make 7, the full
        // window.
        EXPECT_EQ(box.right - box.left + 1, d < 10 ? 3 : 7);
        for (int y = 301; y <= 305; ++y) {
            for (int x = box.left; x <= box.right; ++x) {
                const Rgb c = img.At(x, y);
                // Blended edge pixels are refused: only the label's grey and the plain band may
                // occur.
                EXPECT_TRUE(c == kGrey || c == band) << x << "," << y;
            }
        }
    }
}

TEST(Background, LegendBarsInCurveColoursAndWhiteWords) {
    const Image img = LoadGif("background.gif");
    ASSERT_EQ(img.height, 320);
    const Rgb band = img.At(0, 319);
    struct Case {
        int barLeft;
        uint16_t rgb565;
        int wordLeft;
        int wordRight;
    };
    for (const Case& c :
         {Case{25, 0xF800, 35, 57}, Case{85, 0x001F, 95, 117}, Case{145, 0x07E0, 155, 177}}) {
        SCOPED_TRACE(c.barLeft);
        for (int y = 308; y <= 317; ++y) {
            for (int x = c.barLeft; x <= c.barLeft + 2; ++x) {
                EXPECT_EQ(To565(img.At(x, y)), c.rgb565) << x << "," << y;
                // Asked of both conversions on purpose. Red 248 would pass the first with 31 but
                // fail here, since it rounds to 30.
                EXPECT_EQ(To565Rounded(img.At(x, y)), c.rgb565) << x << "," << y;
            }
            // Nothing of the bar's colour spills beside it.
            EXPECT_NE(To565(img.At(c.barLeft - 1, y)), c.rgb565);
            EXPECT_NE(To565(img.At(c.barLeft + 3, y)), c.rgb565);
        }
        // Starts one column past the gap beside the three-pixel bar and, for the first two
        // entries, stops before the next bar: 29 to 81 for the bar at 25, with the next at 85.
        const Box word = InkBox(img, c.barLeft + 4, 306, c.barLeft + 56, 319, band);
        EXPECT_EQ(word.left, c.wordLeft);
        EXPECT_EQ(word.right, c.wordRight);
        EXPECT_GE(word.top, 308);
        EXPECT_LE(word.bottom, 317);
        // The box edges alone could be met by a few stray pixels, so a minimum of ink is required
        // as well.
        EXPECT_GT(img.Count(c.wordLeft, 308, c.wordRight, 317, kWhite), 20);
        // White and band together have to fill the word's rectangle, which rules out smoothed
        // letter edges.
        EXPECT_EQ(img.Count(c.wordLeft, 308, c.wordRight, 317, kWhite) +
                      img.Count(c.wordLeft, 308, c.wordRight, 317, band),
                  img.Area(c.wordLeft, 308, c.wordRight, 317));
    }
}

TEST(Background, ExitIconAndFreeDateArea) {
    const Image img = LoadGif("background.gif");
    ASSERT_EQ(img.height, 320);
    const Rgb band = img.At(0, 319);
    // Day 1's label stands at x 17 to 19, right of the icon.
    const Box exitIcon = InkBox(img, 0, 301, 15, 319, band);
    // The box spans 4 to 14 and 305 to 315, 11 by 11 pixels, the same size as a tile in icons.gif.
    EXPECT_EQ(exitIcon.left, 4);
    EXPECT_EQ(exitIcon.right, 14);
    EXPECT_EQ(exitIcon.top, 305);
    EXPECT_EQ(exitIcon.bottom, 315);
    // Columns 15 to 24 keep the exit icon apart from the first legend bar at x 25.
    EXPECT_EQ(img.Count(15, 306, 24, 319, band), img.Area(15, 306, 24, 319));
    // Where the chart date is printed the band is plain.
    EXPECT_EQ(img.Count(180, 306, 239, 319, band), img.Area(180, 306, 239, 319));
}

TEST(Icons, ThreeOpaqueTilesOnLavender) {
    const Image img = LoadGif("icons.gif");
    ASSERT_EQ(img.width, 33);
    EXPECT_EQ(img.Count(0, 0, 32, 10, kKey), 0);
    // The names hold each tile's left edge in the strip: 33 columns make three tiles of 11.
    const int minus = 0;
    const int plus = 11;
    const int exitIcon = 22;
    for (int x0 : {minus, plus, exitIcon}) {
        SCOPED_TRACE(x0);
        // More than 40 of a tile's 121 pixels have to show the background, so the symbol cannot
        // fill the tile.
        EXPECT_GT(img.Count(x0, 0, x0 + 10, 10, kLavender), 40);
        EXPECT_EQ(img.At(x0 + 1, 1), kLavender);
        EXPECT_EQ(img.At(x0 + 9, 9), kLavender);
    }
    // Minus: a bar across the middle row, nothing above or below the centre.
    EXPECT_NE(img.At(minus + 3, 5), kLavender);
    EXPECT_NE(img.At(minus + 7, 5), kLavender);
    EXPECT_EQ(img.At(minus + 5, 3), kLavender);
    EXPECT_EQ(img.At(minus + 5, 7), kLavender);
    // Plus: the same bar and an upright one.
    EXPECT_NE(img.At(plus + 3, 5), kLavender);
    EXPECT_NE(img.At(plus + 5, 3), kLavender);
    EXPECT_NE(img.At(plus + 5, 7), kLavender);
    // Exit: a cross, inked at its centre and near all four corners.
    for (auto [x, y] :
         {std::pair{5, 5}, std::pair{3, 3}, std::pair{7, 3}, std::pair{3, 7}, std::pair{7, 7}}) {
        EXPECT_NE(img.At(exitIcon + x, y), kLavender) << x << "," << y;
    }
}

// A bitmap-font strip read as the drawing library reads it: cells from the mark row.
struct Cell {
    int left;
    int width;
};

// Each unbroken run of non-key pixels in row 0 is one cell. If columns 0 to 2 are white, 3 is key
// and 4 to 5 are white, the cells are {0, 3} and {4, 2}. The strip's end also closes the last
// cell.
std::vector<Cell> Cells(const Image& strip) {
    std::vector<Cell> cells;
    for (int x = 0; x < strip.width;) {
        if (strip.At(x, 0) == kKey) {
            ++x;
            continue;
        }
        const int left = x;
        // The bound is tested first, because At reports a failure for x equal to the width.
        while (x < strip.width && !(strip.At(x, 0) == kKey)) {
            ++x;
        }
        cells.push_back({left, x - left});
    }
    return cells;
}

int TextWidth(const std::vector<Cell>& cells, const std::string& text) {
    int width = 0;
    for (char ch : text) {
        // Cells start at the space, code 32, so '2' (50) uses cell 18. Text must stay within codes
        // 32 to 127, and the strip must have its 96 cells.
        width += cells[static_cast<size_t>(ch - 32)].width;
    }
    return width;
}

// Draws text as the program does (y is the line's top; the mark row is not drawn).
void DrawText(Image& target, const Image& strip, const std::vector<Cell>& cells, int x, int y,
              const std::string& text) {
    for (char ch : text) {
        const Cell& cell = cells[static_cast<size_t>(ch - 32)];
        // Starts below the mark row but keeps its offset, so the first glyph row lands at y + 1.
        for (int gy = 1; gy < strip.height; ++gy) {
            for (int gx = 0; gx < cell.width; ++gx) {
                const Rgb c = strip.At(cell.left + gx, gy);
                const int tx = x + gx;
                const int ty = y + gy;
                // Key pixels leave the target as it was, and anything beyond its edges is clipped.
                if (!(c == kKey) && tx >= 0 && ty >= 0 && tx < target.width && ty < target.height) {
                    target.pixels[static_cast<size_t>(ty * target.width + tx)] = c;
                }
            }
        }
        // Advances by the whole cell, including the blank column at its right, so the end position
        // matches TextWidth.
        x += cell.width;
    }
}

// The parameters are file name, strip width, strip height and ink colour.
class FontStrip : public testing::TestWithParam<std::tuple<const char*, int, int, Rgb>> {};

TEST_P(FontStrip, MarkRowCellsAndGlyphs) {
    const auto [name, width, height, ink] = GetParam();
    const Image strip = LoadGif(name);
    ASSERT_EQ(strip.width, width);
    ASSERT_EQ(strip.height, height);
    for (int x = 0; x < width; ++x) {
        const Rgb c = strip.At(x, 0);
        // Cells takes any non-key colour as part of a cell, so a stray colour in this row has to
        // be ruled out before cells are counted.
        ASSERT_TRUE(c == kWhite || c == kKey) << "mark row at " << x;
    }
    const std::vector<Cell> cells = Cells(strip);
    // One cell for each code from 32 to 127; a missing separator would shift every glyph after it.
    ASSERT_EQ(cells.size(), 96u);
    // Glyphs are one-bit: only ink and key, ink only under cells.
    std::vector<bool> underCell(static_cast<size_t>(width), false);
    for (const Cell& cell : cells) {
        for (int x = cell.left; x < cell.left + cell.width; ++x) {
            // Marks the columns that belong to a cell, so the next loop can catch ink in the
            // separators, which would never be drawn.
            underCell[static_cast<size_t>(x)] = true;
        }
    }
    for (int y = 1; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = strip.At(x, y);
            ASSERT_TRUE(c == ink || c == kKey) << x << "," << y;
            if (c == ink) {
                ASSERT_TRUE(underCell[static_cast<size_t>(x)]) << "ink between cells at " << x;
            }
        }
    }
    for (int code = 32; code < 128; ++code) {
        const Cell& cell = cells[static_cast<size_t>(code - 32)];
        // Counting starts at row 1 because the small font's ink is white like its mark row; row 0
        // would make even the space look inked.
        const int inked = strip.Count(cell.left, 1, cell.left + cell.width - 1, height - 1, ink);
        // The space and code 127 have cells with a width but must stay blank.
        if (code == 32 || code == 127) {
            EXPECT_EQ(inked, 0) << code;
        } else {
            EXPECT_GT(inked, 0) << "glyph " << code << " has no ink";
            // One blank column right of the ink keeps neighbouring glyphs apart.
            EXPECT_EQ(strip.Count(cell.left + cell.width - 1, 1, cell.left + cell.width - 1,
                                  height - 1, ink),
                      0)
                << code;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Strips, FontStrip,
                         testing::Values(std::tuple{"large_font.gif", 1620, 19, Rgb{255, 224, 32}},
                                         std::tuple{"small_font.gif", 1215, 15, kWhite}),
                         [](const auto& info) {
                             // Gives the two instances readable names, Large and Small, from the
                             // first letter of the file name. A third strip would need its own
                             // name, since duplicates are not allowed.
                             return std::get<0>(info.param)[0] == 'l' ? std::string("Large")
                                                                      : std::string("Small");
                         });

TEST(SmallFont, LongestDateLeavesTheLegendFree) {
    const Image strip = LoadGif("small_font.gif");
    ASSERT_EQ(strip.width, 1215);
    const std::vector<Cell> cells = Cells(strip);
    ASSERT_EQ(cells.size(), 96u);
    // Right-aligned at x 240, a date must start right of the legend's last word (x 177).
    for (const char* date : {"28/12/1988", "30/10/2000", "26/7/1975"}) {
        // The date may take up 60 pixels, so that even the longest starts at x 180 or later.
        EXPECT_LE(TextWidth(cells, date), 240 - 180) << date;
    }
    // The person's label fits before the compatibility text at x 60.
    EXPECT_LE(20 + TextWidth(cells, "slave 2"), 60 - 2);
}

TEST(LargeFont, MonthNamesAndYearsFitBetweenTheArrows) {
    const Image strip = LoadGif("large_font.gif");
    ASSERT_EQ(strip.width, 1620);
    const std::vector<Cell> cells = Cells(strip);
    ASSERT_EQ(cells.size(), 96u);
    // Panel coordinates: the month name is centred on x 75 between the arrows ending at x 23
    // and starting at x 125, the year on x 174 between x 151 and x 196.
    for (const char* month : {"january", "february", "march", "april", "may", "june", "july",
                              "august", "september", "october", "november", "december"}) {
        const int width = TextWidth(cells, month);
        // Halving rounds down, so an odd width puts its extra pixel on the right. This check and
        // the next together allow names up to 96 pixels: 75 - 48 = 27 on the left and 27 + 96 =
        // 123 on the right.
        EXPECT_GE(75 - width / 2, 24 + 2) << month;
        EXPECT_LE(75 - width / 2 + width, 125 - 2) << month;
    }
    for (const char* year : {"1975", "2038", "9999"}) {
        const int width = TextWidth(cells, year);
        // By the same sum a year may be 41 pixels wide: it then starts at 154 and ends at 195.
        EXPECT_GE(174 - width / 2, 152 + 2) << year;
        EXPECT_LE(174 - width / 2 + width, 196 - 1) << year;
    }
}

TEST(Picker, KeyColumnAndMarkerRing) {
    const Image img = LoadGif("picker.gif");
    ASSERT_EQ(img.width, 244);
    ASSERT_EQ(img.height, 240);
    // The panel proper is columns 0 to 218. The 25 columns to its right hold the marker in rows 0
    // to 13 and key colour below.
    EXPECT_EQ(img.Count(0, 0, 218, 239, kKey), 0);
    EXPECT_EQ(img.Count(219, 14, 243, 239, kKey), img.Area(219, 14, 243, 239));
    // The marker: red ring and key colour, nothing else; the centre and corners are key.
    int red = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 219; x < 244; ++x) {
            const Rgb c = img.At(x, y);
            if (!(c == kKey)) {
                // The ring is tested by ranges, so its red may vary in shade, but no other colour
                // passes.
                EXPECT_GE(c.r, 200);
                EXPECT_LE(c.g, 100);
                EXPECT_LE(c.b, 100);
                ++red;
            }
        }
    }
    EXPECT_GT(red, 40);
    // The marker's centre, (14, 7) within its 25 by 14 rectangle. The walks below start here.
    EXPECT_EQ(img.At(219 + 14, 7), kKey);
    EXPECT_EQ(img.At(219, 0), kKey);
    EXPECT_EQ(img.At(243, 13), kKey);
    // Closed: every straight path from the centre to the edge crosses the ring.
    auto crosses = [&](int dx, int dy) {
        // Steps from the centre until it leaves the marker's rectangle; going left visits x 233
        // down to 219. The first pixel that is not key counts as the ring.
        for (int x = 233, y = 7; x >= 219 && x < 244 && y >= 0 && y < 14; x += dx, y += dy) {
            if (!(img.At(x, y) == kKey)) {
                return true;
            }
        }
        return false;
    };
    // The four axis directions are the ones walked.
    EXPECT_TRUE(crosses(-1, 0));
    EXPECT_TRUE(crosses(1, 0));
    EXPECT_TRUE(crosses(0, -1));
    EXPECT_TRUE(crosses(0, 1));
}

TEST(Picker, RingSurroundsEveryDayNumber) {
    const Image picker = LoadGif("picker.gif");
    const Image strip = LoadGif("large_font.gif");
    ASSERT_EQ(picker.width, 244);
    ASSERT_EQ(strip.width, 1620);
    const std::vector<Cell> cells = Cells(strip);
    ASSERT_EQ(cells.size(), 96u);
    // In display terms the number is centred at 30·col + 30 with its top at 30·row + 90 and
    // the ring's corner at (30·col + 16, 30·row + 92): marker x + 14, marker y − 2.
    for (int day = 1; day <= 31; ++day) {
        SCOPED_TRACE(day);
        const std::string text = std::to_string(day);
        // A scratch area as wide as the marker, filled with key colour so that only the number
        // counts as ink.
        Image cell{25, 18, std::vector<Rgb>(25 * 18, kKey)};
        // The same halving as for centred text, around the marker's column 14. Offset 0 leaves row
        // 0 empty, since glyph rows start at 1.
        DrawText(cell, strip, cells, 14 - TextWidth(cells, text) / 2, 0, text);
        const Box ink = InkBox(cell, 0, 0, 24, 17, kKey);
        ASSERT_FALSE(ink.Empty());
        // Ink row y meets marker row y - 2, so the ink has to lie in rows 2 to 15. Otherwise the
        // ring check below would look outside the marker's 14 rows.
        ASSERT_GE(ink.top - 2, 0);
        ASSERT_LE(ink.bottom - 2, 13);
        for (int y = ink.top; y <= ink.bottom; ++y) {
            for (int x = 0; x < 25; ++x) {
                if (!(cell.At(x, y) == kKey)) {
                    // Under every inked pixel the marker has to be transparent.
                    EXPECT_EQ(picker.At(219 + x, y - 2), kKey) << "ring covers ink at " << x;
                }
            }
        }
        // Ring pixels stand left, right, above and below the number.
        const int midY = (ink.top + ink.bottom) / 2 - 2;
        // midX is a column shared by scratch area and marker, while midY was already shifted up by
        // 2 into marker rows.
        const int midX = (ink.left + ink.right) / 2;
        // The span left of the ink holds ink.left pixels; fewer key pixels than that means at
        // least one belongs to the ring. The next three checks do the same for their own spans: 24
        // - ink.right, ink.top - 2 and 15 - ink.bottom pixels.
        EXPECT_LT(picker.Count(219, midY, 219 + ink.left - 1, midY, kKey), ink.left);
        EXPECT_LT(picker.Count(219 + ink.right + 1, midY, 243, midY, kKey), 24 - ink.right);
        EXPECT_LT(picker.Count(219 + midX, 0, 219 + midX, ink.top - 3, kKey), ink.top - 2);
        EXPECT_LT(picker.Count(219 + midX, ink.bottom - 1, 219 + midX, 13, kKey),
                  13 - (ink.bottom - 2));
    }
}

TEST(Picker, BandsHeaderAndDayArea) {
    const Image img = LoadGif("picker.gif");
    ASSERT_EQ(img.width, 244);
    // Ranges allow some shading in the bands. The two tests exclude each other, since red needs r
    // of at least 80 and blue needs r below 40.
    auto darkRed = [](Rgb c) { return c.r >= 80 && c.r <= 180 && c.g < 40 && c.b < 60; };
    auto darkBlue = [](Rgb c) { return c.b >= 60 && c.b <= 160 && c.r < 40 && c.g < 60; };
    // Top band between the arrows and below the text line, bottom band between the buttons.
    for (auto [x, y] : {std::pair{9, 9}, std::pair{75, 34}, std::pair{138, 20}, std::pair{209, 34},
                        std::pair{100, 212}, std::pair{8, 220}, std::pair{210, 230}}) {
        EXPECT_TRUE(darkRed(img.At(x, y))) << x << "," << y;
    }
    const Rgb blue = img.At(100, 120);
    EXPECT_TRUE(darkBlue(blue));
    // The day area has to be one flat colour, taken from the sample at (100, 120), over all of
    // columns 7 to 211 and rows 53 to 199.
    EXPECT_EQ(img.Count(7, 53, 211, 199, blue), img.Area(7, 53, 211, 199));
    // A frame of 7 pixels: none of the bands' colours in it.
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(darkRed(img.At(i, 20)) || darkBlue(img.At(i, 100)));
        // The same seven columns mirrored at the right edge, 218 down to 212.
        EXPECT_FALSE(darkRed(img.At(218 - i, 20)) || darkBlue(img.At(218 - i, 100)));
        EXPECT_FALSE(darkRed(img.At(100, i)));
        EXPECT_FALSE(darkRed(img.At(100, 239 - i)));
    }
    // Weekday names centred on 20 + 30·col, underlined on row 51.
    const Rgb underline = img.At(20, 51);
    // The underline's colour is itself sampled from the image. Without this check a missing line
    // would sample the background, and the comparisons below would pass.
    EXPECT_NE(underline, blue);
    for (int col = 0; col < 7; ++col) {
        SCOPED_TRACE(col);
        const int centre = 20 + 30 * col;
        EXPECT_EQ(img.At(centre, 51), underline);
        // The window is 14 pixels to each side, clamped to 7 and 211 for the first and last
        // column: 20 - 14 = 6 would take in the frame, which would count as ink.
        const Box name =
            InkBox(img, std::max(centre - 14, 7), 37, std::min(centre + 14, 211), 50, blue);
        ASSERT_FALSE(name.Empty());
        // The sums may differ by 2, so a name may sit up to one pixel off its centre.
        EXPECT_LE(std::abs(name.left + name.right - 2 * centre), 2);
        EXPECT_GE(name.right - name.left, 10);
        EXPECT_EQ(img.At(centre, 52), blue);
    }
}

TEST(Picker, ArrowAndLabelledButtons) {
    const Image img = LoadGif("picker.gif");
    ASSERT_EQ(img.width, 244);
    // Light means an average channel of at least 180, dark one below 130. Shades between are
    // neither, so smoothed edges count for no side.
    auto light = [](Rgb c) { return c.r + c.g + c.b >= 3 * 180; };
    auto dark = [](Rgb c) { return c.r + c.g + c.b < 3 * 130; };
    struct Arrow {
        // Left and top belong to the button, right and bottom are the first pixels beyond it.
        int left, top, right, bottom;
        bool pointsLeft;
    };
    for (const Arrow& a : {Arrow{12, 13, 24, 28, true}, Arrow{125, 13, 136, 28, false},
                           Arrow{140, 13, 152, 28, true}, Arrow{196, 13, 207, 28, false}}) {
        SCOPED_TRACE(a.left);
        // Outside the rectangle is band, inside a light face with a dark triangle whose
        // columns grow away from its tip.
        EXPECT_FALSE(light(img.At(a.left - 1, (a.top + a.bottom) / 2)));
        EXPECT_FALSE(light(img.At(a.right, (a.top + a.bottom) / 2)));
        EXPECT_TRUE(light(img.At(a.left + 2, a.top + 2)));
        // Dark pixels per column from left to right, with empty columns left out, so the first and
        // last entries are the triangle's own ends.
        std::vector<int> heights;
        // Two pixels are left out at each side, so a dark border does not count towards the
        // triangle.
        for (int x = a.left + 2; x < a.right - 2; ++x) {
            int h = 0;
            for (int y = a.top + 2; y < a.bottom - 2; ++y) {
                h += dark(img.At(x, y)) ? 1 : 0;
            }
            if (h > 0) {
                heights.push_back(h);
            }
        }
        ASSERT_GE(heights.size(), 3u);
        if (a.pointsLeft) {
            // The tip is the shortest column: first when pointing left, last when pointing right.
            EXPECT_LT(heights.front(), heights.back());
        } else {
            EXPECT_GT(heights.front(), heights.back());
        }
    }
    struct Button {
        int left, top, right, bottom;
    };
    for (const Button& b : {Button{10, 209, 57, 232}, Button{162, 209, 209, 232}}) {
        SCOPED_TRACE(b.left);
        const int midY = (b.top + b.bottom) / 2;
        EXPECT_FALSE(light(img.At(b.left - 1, midY)));
        EXPECT_FALSE(light(img.At(b.right, midY)));
        EXPECT_TRUE(light(img.At(b.left + 3, b.top + 3)));
        // The mirror of left + 3 and top + 3, because the last inner pixel is at right - 1 and
        // bottom - 1.
        EXPECT_TRUE(light(img.At(b.right - 4, b.bottom - 4)));
        int ink = 0;
        for (int y = b.top + 3; y < b.bottom - 3; ++y) {
            for (int x = b.left + 3; x < b.right - 3; ++x) {
                ink += dark(img.At(x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 20) << "button label";
    }
}

// Reads little-endian, so bytes 0x28, 0, 0, 0 give 40. A read past the end gives 0 instead of
// touching memory. The top byte is widened to unsigned first, to keep values from 128 out of a
// signed int's sign bit.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return at + 4 <= d.size()
               ? d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24
               : 0;
}

// Two bytes, low one first, and likewise 0 when they do not both fit.
uint16_t U16(const std::vector<uint8_t>& d, size_t at) {
    return at + 2 <= d.size() ? static_cast<uint16_t>(d[at] | d[at + 1] << 8) : 0;
}

TEST(AppIcon, SixImagesInThreeSizesAndTwoDepths) {
    const std::vector<uint8_t> ico = ReadBytes(AssetPath("wavecycle.ico"));
    // A header of 6 bytes and six directory entries of 16 make 102. The direct reads of ico[e]
    // below rely on this.
    ASSERT_GE(ico.size(), 6u + 6 * 16);
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1);
    ASSERT_EQ(U16(ico, 4), 6);
    std::vector<std::pair<int, int>> seen;
    for (size_t i = 0; i < 6; ++i) {
        // Entries follow the header directly, so the last one starts at 6 + 16 * 5 = 86.
        const size_t e = 6 + 16 * i;
        const int size = ico[e];
        const int bits = U16(ico, e + 6);
        const uint32_t bytes = U32(ico, e + 8);
        const uint32_t offset = U32(ico, e + 12);
        SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(bits));
        seen.push_back({size, bits});
        // Needed before any pixel is read, since the pixel function indexes the bytes without a
        // check of its own. The sum is made in size_t, so two large 32-bit values do not wrap in
        // 64 bits.
        ASSERT_LE(static_cast<size_t>(offset) + bytes, ico.size());
        EXPECT_EQ(ico[e + 1], size);
        EXPECT_EQ(U32(ico, offset), 40u);
        EXPECT_EQ(U32(ico, offset + 4), static_cast<uint32_t>(size));
        // An icon's bitmap header gives twice the height, because the one-bit mask is stored after
        // the colour rows.
        EXPECT_EQ(U32(ico, offset + 8), static_cast<uint32_t>(2 * size));
        EXPECT_EQ(U16(ico, offset + 14), bits);
        // Only the 8-bit images have a colour table, 256 entries of 4 bytes.
        const size_t palette = bits == 8 ? 256 * 4 : 0;
        // Rows are padded to whole groups of 4 bytes: 16 pixels at 24 bits take 48 bytes, and
        // their 16 mask bits take 4.
        const size_t stride = ((static_cast<size_t>(size) * bits + 31) / 32) * 4;
        const size_t maskStride = ((static_cast<size_t>(size) + 31) / 32) * 4;
        // For 16 pixels at 8 bits: 40 + 1024 + (16 + 4) * 16 = 1384. An assertion, because the row
        // arithmetic below trusts this layout.
        ASSERT_EQ(bytes, 40 + palette + (stride + maskStride) * size);
        auto pixel = [&](int x, int y) {
            // Rows are stored from the bottom up, so y = 0 is the last colour row in the file.
            const size_t row = offset + 40 + palette + stride * static_cast<size_t>(size - 1 - y);
            if (bits == 24) {
                const size_t p = row + 3 * static_cast<size_t>(x);
                // Bytes are stored blue, green, red; the palette entries below have the same
                // order.
                return Rgb{ico[p + 2], ico[p + 1], ico[p]};
            }
            const size_t p = offset + 40 + 4 * static_cast<size_t>(ico[row + x]);
            return Rgb{ico[p + 2], ico[p + 1], ico[p]};
        };
        // On black, a light line across the top third, and all three curve colours.
        EXPECT_EQ(pixel(0, 0), kBlack);
        EXPECT_EQ(pixel(size - 1, 0), kBlack);
        int lineRows = 0;
        int red = 0, green = 0, blue = 0;
        for (int y = 0; y < size; ++y) {
            int lightRow = 0;
            for (int x = 0; x < size; ++x) {
                const Rgb c = pixel(x, y);
                lightRow += (c.r >= 200 && c.g >= 200 && c.b >= 200) ? 1 : 0;
                red += (c.r >= 200 && c.g < 80 && c.b < 80) ? 1 : 0;
                green += (c.g >= 200 && c.r < 80 && c.b < 80) ? 1 : 0;
                blue += (c.b >= 200 && c.r < 80 && c.g < 80) ? 1 : 0;
            }
            // Only a row that is light from edge to edge counts as the line. In the 16-pixel image
            // it has to lie in rows 0 to 4.
            if (lightRow == size) {
                EXPECT_LT(y, size / 3);
                ++lineRows;
            }
        }
        EXPECT_EQ(lineRows, 1);
        EXPECT_GE(red, size / 2);
        EXPECT_GE(green, size / 2);
        EXPECT_GE(blue, size / 2);
    }
    // Makes the check independent of the order of images in the file, while a missing or doubled
    // variant still fails.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<int, int>> expected = {{16, 8},  {16, 24}, {32, 8},
                                                       {32, 24}, {48, 8},  {48, 24}};
    EXPECT_EQ(seen, expected);
}

// The desktop's icon theme takes one PNG a size: RGBA, its corners fully transparent and its
// tile opaque, and each larger size drawn at its size, not a smaller one enlarged in blocks.
TEST(AppIcon, DesktopPngs) {
    struct Case {
        const char* name;
        uint32_t size;
    };
    for (const Case& c : {Case{"wavecycle.png", 48}, Case{"wavecycle-32.png", 32},
                          Case{"wavecycle-16.png", 16}, Case{"wavecycle-64.png", 64},
                          Case{"wavecycle-128.png", 128}, Case{"wavecycle-256.png", 256}}) {
        SCOPED_TRACE(c.name);
        png_image image{};
        // libpng's simplified interface refuses an image whose version field is not set.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, AssetPath(c.name).c_str()))
            << image.message;
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
        // Here format still describes the file itself; the assignment below replaces it with the
        // format wanted for output.
        EXPECT_NE(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "no alpha channel";
        image.format = PNG_FORMAT_RGBA;
        // The size follows from the format just set, 4 bytes a pixel: 48 * 48 * 4 = 9216.
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
            << image.message;
        const int n = static_cast<int>(c.size);
        auto alpha = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * n + x) * 4 + 3]; };
        for (const auto& [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}}) {
            EXPECT_EQ(alpha(x, y), 0) << "corner " << x << "," << y;
        }
        for (const auto& [x, y] :
             {std::pair{n / 2, 0}, {0, n / 2}, {n / 2, n / 2}, {n - 1, n / 2}}) {
            EXPECT_EQ(alpha(x, y), 255) << "tile at " << x << "," << y;
        }
        // An enlargement repeats each pixel in 2 x 2 blocks at least.
        int mixedBlocks = 0;
        for (int y = 0; y + 1 < n; y += 2) {
            for (int x = 0; x + 1 < n; x += 2) {
                // Looks at one 2 by 2 block: the pixel, its right neighbour 4 bytes on, and the
                // two beneath them one row further.
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
                const uint8_t* below = p + static_cast<size_t>(n) * 4;
                // Adds 1 unless all four pixels are equal in every channel, alpha included.
                mixedBlocks += std::equal(p, p + 4, p + 4) && std::equal(p, p + 4, below) &&
                                       std::equal(p, p + 4, below + 4)
                                   ? 0
                                   : 1;
            }
        }
        // At least about one block in twenty has to be mixed: 48 pixels give 576 blocks, so more
        // than 28. Flat areas are plentiful in honest artwork too, hence the low limit.
        EXPECT_GT(mixedBlocks, n * n / 4 / 20) << "drawn in blocks, as if enlarged";
    }
}

TEST(Generator, ReproducesTheCommittedFiles) {
    const fs::path fonts = WAVECYCLE_FONT_DIR;
    for (const char* font : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        if (!fs::is_regular_file(fonts / font)) {
            // Without the fonts the output cannot be compared, so the test is skipped and not
            // failed.
            GTEST_SKIP() << (fonts / font).string()
                         << " is missing (Debian package fonts-dejavu-core); the artwork "
                            "cannot be redrawn here";
        }
    }
    std::string dir = (fs::temp_directory_path() / "wavecycle-assets-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so dir names the new
    // directory afterwards.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The quotes keep paths with spaces together as single shell arguments.
    const std::string command =
        std::string("'") + WAVECYCLE_ASSETGEN + "' '" + dir + "' '" + fonts.string() + "'";
    // Kept for later: the comparison and the clean-up run first, even if the generator fails.
    const int status = std::system(command.c_str());
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir)) {
        written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        // Compares inside EXPECT_TRUE, so a mismatch prints the message below and not two files'
        // worth of bytes.
        EXPECT_TRUE(ReadBytes(fs::path(dir) / name) == ReadBytes(AssetPath(name)))
            << "differs from assets/" << name << "; run the generator into assets/";
    }
    // Comes before the assertions, which leave the test on failure and would leave the directory
    // behind.
    fs::remove_all(dir);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> expected = {
        "background.gif",   "icons.gif",         "large_font.gif",   "picker.gif",
        "small_font.gif",   "wavecycle-128.png", "wavecycle-16.png", "wavecycle-256.png",
        "wavecycle-32.png", "wavecycle-64.png",  "wavecycle.ico",    "wavecycle.png"};
    // The loop checks only what was written, so this list is what catches a file that is missing
    // or unexpected.
    EXPECT_EQ(written, expected);
}

}  // namespace
