// Pieces shared by the library's sources; not for callers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/gd.h"
#include "gfx/glyph_ink.h"
#include "gfx/pixel_store.h"
#include "gfx/testing.h"

namespace gfx {

// 0xRRGGBB to RGB 565, keeping the top bits of each channel.
constexpr std::uint16_t Rgb565(DWORD color) {
    return static_cast<std::uint16_t>(((color >> 8) & 0xF800u) | ((color >> 5) & 0x07E0u) |
                                      ((color >> 3) & 0x001Fu));
}

inline constexpr int kGlyphCount = 96;
inline constexpr wchar_t kFirstGlyph = 32;

// The code the fault plan forces on this call, if it does; counts the call either way. An
// operation starts with
//     if (const auto forced = gfx::TakeFault(gfx::testing::Operation::Flip))
//         return *forced;
// Only the tests' build of the library has a plan; the programs' build folds the check away.
#ifdef WAVECYCLE_TEST_HOOKS
std::optional<HRESULT> TakeFault(testing::Operation operation);
#else
constexpr std::optional<HRESULT> TakeFault(testing::Operation) {
    return std::nullopt;
}
#endif

// A resource type that names GIF images: "GIF" in any case (an integer type never does).
bool IsGifResourceType(LPCWSTR type);

// Copies src [srcLeft, srcRight) x [srcTop, srcBottom) to (x, y) of dst, clipped to both.
// Keyed: source pixels equal to `key` are skipped. The source is not written, but its index of
// key pixels may be brought up to date.
void BlitClipped(PixelStore& dst, std::int64_t x, std::int64_t y, PixelStore& src,
                 std::int64_t srcLeft, std::int64_t srcTop, std::int64_t srcRight,
                 std::int64_t srcBottom, bool keyed, std::uint16_t key);

}  // namespace gfx

struct CGapiSurface::Impl {
    std::shared_ptr<gfx::PixelStore> store;  // null: empty
    bool hasKey = false;
    std::uint16_t key = 0;
    bool locked = false;
    // Filled by CreateFont; empty for a plain surface.
    std::vector<gfx::GlyphCell> glyphs;
    // Worked out from the glyphs by DrawTextW, when the strip or the key has changed.
    gfx::GlyphInk ink;
    // Moves whenever the store, the key or the glyphs change (GetChangeStamp).
    std::uint64_t version = gfx::NewStamp();

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // A surface dropped while locked no longer holds the pixels open.
    ~Impl() {
        if (locked && store) {
            store->Unlock();
        }
    }

    bool Empty() const { return !store || store->Width() <= 0 || store->Height() <= 0; }
    // Forgets the image, the key and the glyphs.
    void Clear() {
        Touch();
        store.reset();
        hasKey = false;
        key = 0;
        glyphs.clear();
        ink.Reset();
    }
    void Touch() { version = gfx::NewStamp(); }
    // The common start of both CreateSurface calls: the fault plan, the lock, then an empty
    // surface. True when the call is over with `result`.
    bool BeginCreate(HRESULT* result);
};
