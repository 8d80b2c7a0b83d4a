// Surfaces: fills, opaque and keyed blits at and across every edge, direct access, empty
// surfaces and the fault plan. Clipping is checked pixel by pixel against a direct model.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gfx/gd.h"
#include "gfx/testing.h"
#include "surface_util.h"

namespace {

using gfx_test::MakeSurface;
using gfx_test::ReadPixels;

// The 16-bit word that 0xFF00FF becomes. SetColorKey and FillRect take 24-bit colours, while the
// pixels read back are RGB565.
constexpr std::uint16_t kKey565 = 0xF81F;
// Neither a SourcePixels value at the sizes used here nor the green fill, so an untouched pixel
// cannot pass for a drawn one.
constexpr std::uint16_t kBackground = 0x1234;

// The fault plan is shared by the whole process, so it is cleared on both sides of each test:
// forced results left by a test that stopped early cannot leak into the next, and call counts
// start from zero.
class SurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override { gfx::testing::ClearFaults(); }
    void TearDown() override { gfx::testing::ClearFaults(); }
};

TEST_F(SurfaceTest, FillConvertsColoursToRgb565) {
    struct Case {
        DWORD color;
        std::uint16_t expected;
    };
    // Low bits are cut off, not rounded. 0x282828 gives 5 << 11, 10 << 5 and 5, which is 0x2945;
    // 0x070307 falls to zero in all three channels, where rounding to nearest would give 1 in
    // each.
    const Case cases[] = {
        {0xFF00FF, 0xF81F}, {0x282828, 0x2945}, {0x626622, 0x6324},
        {0xFFFFFF, 0xFFFF}, {0x000000, 0x0000}, {0xAB070307, 0x0000},  // top byte ignored
        {0x0000FF, 0x001F}, {0x00FF00, 0x07E0}, {0xFF0000, 0xF800},
    };
    CGapiSurface surface;
    ASSERT_EQ(surface.CreateSurface(3, 2), GD_OK);
    for (const Case& c : cases) {
        ASSERT_EQ(surface.FillRect(nullptr, c.color, 0, nullptr), GD_OK);
        EXPECT_EQ(ReadPixels(surface), std::vector<std::uint16_t>(6, c.expected))
            << std::hex << c.color;
    }
}

TEST_F(SurfaceTest, FillIsClippedToTheSurface) {
    constexpr int kW = 7;
    constexpr int kH = 5;
    // The extreme rectangle is 2^32 - 1 wide, more than 32 signed bits hold, so clipping has to
    // limit the edges before it takes a width. Others end or begin exactly on an edge: right and
    // bottom are exclusive, so {-10, 0, 0, kH} touches nothing, and {-1, 2, kW + 1, 3} fills just
    // row 2.
    const RECT rects[] = {
        {1, 1, 3, 4},
        {-5, -5, 2, 2},
        {5, 3, 1000, 1000},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {4, 4, 2, 2},  // inverted
        {0, 0, 0, kH},
        {kW, 0, kW + 3, kH},
        {-10, 0, 0, kH},
        {0, kH, kW, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        {-1, 2, kW + 1, 3},
    };
    for (const RECT& r : rects) {
        CGapiSurface surface;
        MakeSurface(surface, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
        ASSERT_EQ(surface.FillRect(&r, 0x00FF00, 0, nullptr), GD_OK);
        const std::vector<std::uint16_t> pixels = ReadPixels(surface);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // An inverted rectangle holds no pixel under this test (x >= 4 and x < 2), so the
                // fill must treat it as empty and not swap its edges.
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                EXPECT_EQ(pixels[static_cast<std::size_t>(y * kW + x)],
                          inside ? 0x07E0 : kBackground)
                    << "rect (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
                    << ") at " << x << "," << y;
            }
        }
    }
}

// The source: distinct values, with key-coloured pixels on a diagonal.
std::vector<std::uint16_t> SourcePixels(int width, int height) {
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The value encodes the position, so a copy from the wrong offset shows up: in a
            // 4-wide source pixel (3, 1) is 0x107.
            pixels.push_back(x == y ? kKey565 : static_cast<std::uint16_t>(0x100 + y * width + x));
        }
    }
    return pixels;
}

// Each of 8 rectangles and the null one is blitted to 12 x 12 positions, unkeyed and keyed: 2592
// blits, each onto a fresh destination and compared with the model at all 63 pixels.
TEST_F(SurfaceTest, BlitsAreClippedToBothSurfacesAtEveryEdge) {
    constexpr int kSW = 4;
    constexpr int kSH = 3;
    constexpr int kDW = 9;
    constexpr int kDH = 7;
    const std::vector<std::uint16_t> source = SourcePixels(kSW, kSH);
    // Used for x and y alike. Across, -4 puts the source just off the left edge and -3 leaves one
    // column; 5 is the last full fit, 8 leaves one column and 9 is just off the right.
    const LONG positions[] = {INT32_MIN, -100,      -kSW,    -kSW + 1, -1,   0,
                              1,         kDW - kSW, kDW - 1, kDW,      1000, INT32_MAX};
    const RECT rects[] = {
        {0, 0, kSW, kSH},
        {1, 1, 3, 3},
        {-2, -1, 2, 2},
        {2, 1, 100, 100},
        {3, 2, 1, 0},  // inverted
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {kSW, 0, kSW + 2, kSH},
        {0, 0, 0, 0},
    };
    const RECT* whole = nullptr;
    for (bool keyed : {false, true}) {
        CGapiSurface src;
        MakeSurface(src, kSW, kSH, source);
        // The key is set in the unkeyed pass too, which must copy key pixels all the same.
        ASSERT_EQ(src.SetColorKey(0xFF00FF), GD_OK);
        // The bound is inclusive on purpose: the index one past the list stands for a null
        // rectangle, meaning the whole source.
        for (std::size_t ri = 0; ri <= std::size(rects); ++ri) {
            const RECT* rect = ri < std::size(rects) ? &rects[ri] : whole;
            const RECT r = rect != nullptr ? *rect : RECT{0, 0, kSW, kSH};
            for (LONG x : positions) {
                for (LONG y : positions) {
                    CGapiSurface dst;
                    MakeSurface(dst, kDW, kDH, std::vector<std::uint16_t>(kDW * kDH, kBackground));
                    // A blit clipped away entirely still succeeds; it just draws nothing.
                    ASSERT_EQ(dst.BltFast(x, y, &src, rect, keyed ? GDBLTFAST_KEYSRC : 0, nullptr),
                              GD_OK);
                    const std::vector<std::uint16_t> pixels = ReadPixels(dst);
                    for (int dy = 0; dy < kDH; ++dy) {
                        for (int dx = 0; dx < kDW; ++dx) {
                            // The position belongs to the rectangle's corner before clipping. With
                            // {-2, -1, 2, 2} at (0, 0), destination pixel (2, 1) takes source
                            // pixel (0, 0), and columns 0 and 1 stay background. The sums are
                            // 64-bit because INT32_MIN - INT32_MAX does not fit in 32.
                            const std::int64_t sx = std::int64_t{r.left} + dx - x;
                            const std::int64_t sy = std::int64_t{r.top} + dy - y;
                            std::uint16_t expected = kBackground;
                            if (sx >= std::max<std::int64_t>(r.left, 0) &&
                                sx < std::min<std::int64_t>(r.right, kSW) &&
                                sy >= std::max<std::int64_t>(r.top, 0) &&
                                sy < std::min<std::int64_t>(r.bottom, kSH)) {
                                const std::uint16_t s =
                                    source[static_cast<std::size_t>(sy * kSW + sx)];
                                if (!keyed || s != kKey565) {
                                    expected = s;
                                }
                            }
                            ASSERT_EQ(pixels[static_cast<std::size_t>(dy * kDW + dx)], expected)
                                << "keyed " << keyed << " rect " << ri << " at (" << x << "," << y
                                << ") pixel " << dx << "," << dy;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(SurfaceTest, KeyFlagNeedsAKeyAndKeyNeedsTheFlag) {
    const std::vector<std::uint16_t> source{kKey565, 0x0001, 0x0002, kKey565};
    CGapiSurface src;
    MakeSurface(src, 2, 2, source);
    CGapiSurface dst;
    ASSERT_EQ(dst.CreateSurface(2, 2), GD_OK);

    // No key set: flag 1 copies everything.
    ASSERT_EQ(dst.BltFast(0, 0, &src, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(dst), source);

    ASSERT_EQ(src.SetColorKey(0xFF00FF), GD_OK);
    // Black again before each blit, so that a skipped key pixel reads 0 and a result left from the
    // previous blit cannot pass.
    ASSERT_EQ(dst.FillRect(nullptr, 0x000000, 0, nullptr), GD_OK);
    ASSERT_EQ(dst.BltFast(0, 0, &src, nullptr, 0, nullptr), GD_OK);  // key set, flag 0
    EXPECT_EQ(ReadPixels(dst), source);

    ASSERT_EQ(dst.FillRect(nullptr, 0x000000, 0, nullptr), GD_OK);
    ASSERT_EQ(dst.BltFast(0, 0, &src, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(dst), (std::vector<std::uint16_t>{0, 1, 2, 0}));

    // A near-magenta that rounds to the same word is keyed too (the key is compared in 565).
    ASSERT_EQ(src.SetColorKey(0xFC02FA), GD_OK);
    ASSERT_EQ(dst.FillRect(nullptr, 0x000000, 0, nullptr), GD_OK);
    ASSERT_EQ(dst.BltFast(0, 0, &src, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_EQ(ReadPixels(dst), (std::vector<std::uint16_t>{0, 1, 2, 0}));
}

TEST_F(SurfaceTest, OverlappingBlitOntoItselfCopiesAsIfThroughATemporary) {
    constexpr int kW = 6;
    constexpr int kH = 5;
    const std::vector<std::uint16_t> start = SourcePixels(kW, kH);
    // The shifts point in opposite directions because no single copying order suits them all. For
    // (2, 0), walking a row left to right would overwrite pixel 2 before it is read for pixel 4,
    // which would then get pixel 0's value instead of 0x102.
    for (const POINT shift : {POINT{1, 1}, POINT{-1, -1}, POINT{2, 0}, POINT{0, -2}}) {
        CGapiSurface surface;
        MakeSurface(surface, kW, kH, start);
        ASSERT_EQ(surface.BltFast(shift.x, shift.y, &surface, nullptr, 0, nullptr), GD_OK);
        const std::vector<std::uint16_t> pixels = ReadPixels(surface);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int sx = x - shift.x;
                const int sy = y - shift.y;
                // Pixels the shifted copy does not reach keep their own starting value.
                const bool copied = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                EXPECT_EQ(pixels[static_cast<std::size_t>(y * kW + x)],
                          start[static_cast<std::size_t>(copied ? sy * kW + sx : y * kW + x)])
                    << shift.x << "," << shift.y << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(SurfaceTest, BadArgumentsAndEmptySurfacesDrawNothing) {
    int dummy = 0;
    // The int only lends a non-null address; both calls are expected to refuse any effects
    // pointer.
    const auto* blitFx = reinterpret_cast<const GDBLTFASTFX*>(&dummy);
    const auto* fillFx = reinterpret_cast<const GDFILLRECTFX*>(&dummy);
    CGapiSurface src;
    MakeSurface(src, 2, 2, {1, 2, 3, 4});
    CGapiSurface dst;
    MakeSurface(dst, 2, 2, {9, 9, 9, 9});
    CGapiSurface empty;

    EXPECT_EQ(dst.BltFast(0, 0, nullptr, nullptr, 0, nullptr), GDERR_INVALIDPARAMS);
    // Flag 2 is not GDBLTFAST_KEYSRC, so it is refused rather than ignored.
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, 2, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, 0, blitFx), GDERR_INVALIDPARAMS);
    EXPECT_EQ(dst.BltFast(0, 0, &empty, nullptr, 0, nullptr), GDERR_EMPTYSURFACE);
    EXPECT_EQ(dst.FillRect(nullptr, 0, 1, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(dst.FillRect(nullptr, 0, 0, fillFx), GDERR_INVALIDPARAMS);
    // One check covers all six refused calls above: none of them may have changed a pixel.
    EXPECT_EQ(ReadPixels(dst), (std::vector<std::uint16_t>{9, 9, 9, 9}));

    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.BltFast(0, 0, &src, nullptr, 0, nullptr), GDERR_EMPTYSURFACE);
    EXPECT_EQ(empty.FillRect(nullptr, 0, 0, nullptr), GDERR_EMPTYSURFACE);
    EXPECT_EQ(empty.SetColorKey(0xFF00FF), GDERR_EMPTYSURFACE);
    // Filled with junk first, so the null pBuffer below shows that a failing GetBuffer clears it.
    // That failure takes no lock either, hence GDERR_NOTLOCKED from the release.
    GDBUFFERDESC desc{1, 1, 1, 1, &dummy};
    EXPECT_EQ(empty.GetBuffer(&desc), GDERR_EMPTYSURFACE);
    EXPECT_EQ(desc.pBuffer, nullptr);
    EXPECT_EQ(empty.ReleaseBuffer(), GDERR_NOTLOCKED);
    // The surface is empty as well, so this also fixes the order of the checks: bad arguments are
    // reported first.
    EXPECT_EQ(empty.GetBuffer(nullptr), GDERR_INVALIDPARAMS);

    // Sizes out of range leave the surface empty, also one that held pixels.
    for (const POINT size : {POINT{0, 5}, POINT{5, 0}, POINT{4097, 1}, POINT{1, 4097}}) {
        CGapiSurface surface;
        ASSERT_EQ(surface.CreateSurface(3, 3), GD_OK);
        EXPECT_EQ(surface.CreateSurface(static_cast<DWORD>(size.x), static_cast<DWORD>(size.y)),
                  GDERR_INVALIDPARAMS);
        EXPECT_EQ(surface.GetWidth(), 0u);
    }
    CGapiSurface largest;
    // The limit is inclusive.
    ASSERT_EQ(largest.CreateSurface(kMaxSurfaceSide, 1), GD_OK);
    EXPECT_EQ(largest.GetWidth(), kMaxSurfaceSide);
}

TEST_F(SurfaceTest, BufferDescribesThePixelsAndPairsWithRelease) {
    CGapiSurface surface;
    ASSERT_EQ(surface.CreateSurface(5, 3), GD_OK);
    EXPECT_EQ(ReadPixels(surface), std::vector<std::uint16_t>(15, 0));  // starts black

    GDBUFFERDESC desc{};
    ASSERT_EQ(surface.GetBuffer(&desc), GD_OK);
    EXPECT_EQ(desc.dwWidth, 5u);
    EXPECT_EQ(desc.dwHeight, 3u);
    // Pitches are in bytes: 2 for a 16-bit pixel and 5 x 2 = 10 for a row, with no padding.
    EXPECT_EQ(desc.lXPitch, 2);
    EXPECT_EQ(desc.lYPitch, 10);
    GDBUFFERDESC again{};
    EXPECT_EQ(surface.GetBuffer(&again), GDERR_LOCKEDSURFACE);
    // Unlike a bad size, this refusal must leave the surface as it was, because desc still points
    // at its pixels.
    EXPECT_EQ(surface.CreateSurface(2, 2), GDERR_LOCKEDSURFACE);  // would pull the pixels away
    EXPECT_EQ(surface.GetWidth(), 5u);
    *reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(desc.pBuffer) + 4 * desc.lXPitch +
                                      2 * desc.lYPitch) = 0xBEEF;
    ASSERT_EQ(surface.ReleaseBuffer(), GD_OK);
    // Locks are not counted: one release ends the lock and a second has nothing to end.
    EXPECT_EQ(surface.ReleaseBuffer(), GDERR_NOTLOCKED);
    // The write went to byte 4 x 2 + 2 x 10 = 28, which is pixel 14, the last of the 15.
    EXPECT_EQ(ReadPixels(surface)[14], 0xBEEF);
}

TEST_F(SurfaceTest, FaultPlanForcesCountsAndClears) {
    using gfx::testing::Operation;
    CGapiSurface surface;
    ASSERT_EQ(surface.CreateSurface(2, 2), GD_OK);
    // The next two GetBuffer calls return E_FAIL and the third runs for real. Forced calls are
    // counted too, so the total below is 3.
    gfx::testing::ForceNext(Operation::GetBuffer, E_FAIL, 2);
    GDBUFFERDESC desc{};
    EXPECT_EQ(surface.GetBuffer(&desc), E_FAIL);
    EXPECT_EQ(desc.pBuffer, nullptr);
    EXPECT_EQ(surface.GetBuffer(&desc), E_FAIL);
    EXPECT_EQ(surface.ReleaseBuffer(), GDERR_NOTLOCKED);  // a forced call locks nothing
    EXPECT_EQ(surface.GetBuffer(&desc), GD_OK);
    EXPECT_EQ(surface.ReleaseBuffer(), GD_OK);
    EXPECT_EQ(gfx::testing::CallCount(Operation::GetBuffer), 3);

    // A forced failure of CreateSurface empties the surface, as a real one does.
    gfx::testing::ForceNext(Operation::CreateSurface, GDERR_BADIMAGE);
    EXPECT_EQ(surface.CreateSurface(4, 4), GDERR_BADIMAGE);
    EXPECT_EQ(surface.GetWidth(), 0u);
    EXPECT_EQ(surface.CreateSurface(4, 4), GD_OK);

    gfx::testing::ForceNext(Operation::GetBuffer, E_FAIL, 5);
    // Clearing drops the five pending failures as well as the counts, so the next GetBuffer works
    // at once.
    gfx::testing::ClearFaults();
    EXPECT_EQ(gfx::testing::CallCount(Operation::GetBuffer), 0);
    EXPECT_EQ(surface.GetBuffer(&desc), GD_OK);
    EXPECT_EQ(surface.ReleaseBuffer(), GD_OK);
}

// The four threads make 2000 calls between them, and exactly 300 must fail, whichever threads make
// them. Each thread has its own surface, so the plan is what they contend for.
TEST_F(SurfaceTest, FaultPlanIsSharedSafelyBetweenThreads) {
    using gfx::testing::Operation;
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    constexpr int kForced = 300;
    // Set before any thread starts, so no call can slip past the plan.
    gfx::testing::ForceNext(Operation::GetBuffer, E_FAIL, kForced);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            CGapiSurface surface;
            if (surface.CreateSurface(1, 1) != GD_OK) {
                // A thread that gives up here makes none of its 500 calls, which the total at the
                // end reveals.
                return;
            }
            for (int i = 0; i < kCalls; ++i) {
                GDBUFFERDESC desc{};
                if (surface.GetBuffer(&desc) == GD_OK) {
                    // Without the release the next GetBuffer would report a locked surface and be
                    // counted as a forced failure.
                    surface.ReleaseBuffer();
                } else {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must end before the totals are read, and before failures, which they hold by
        // reference, goes away.
        thread.join();
    }
    // A lost update in the plan's countdown would force more or fewer calls than 300; one in its
    // call counter would miss the 2000.
    EXPECT_EQ(failures.load(), kForced);
    EXPECT_EQ(gfx::testing::CallCount(Operation::GetBuffer), kThreads * kCalls);
}

}  // namespace
