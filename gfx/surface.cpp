// Surfaces: pixel stores, blits, fills and direct access.
#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/gd.h"
#include "gfx/internal.h"

namespace gfx {

std::shared_ptr<PixelStore> MakeStore(int width, int height) {
    if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSurfaceSide) ||
        height > static_cast<int>(kMaxSurfaceSide)) {
        return nullptr;
    }
    try {
        auto store = std::make_shared<PixelStore>();
        store->width = width;
        store->height = height;
        store->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        return store;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Copies a row, leaving the target where the source holds the key. Four pixels at a time in a
// 64-bit word, without branches: the key's place in real images is unpredictable.
void KeyedRow(std::uint16_t* out, const std::uint16_t* in, std::size_t count, std::uint16_t key) {
    constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
    constexpr std::uint64_t kHigh = 0x8000800080008000ull;
    const std::uint64_t keys = 0x0001000100010001ull * key;
    std::size_t c = 0;
    for (; c + 4 <= count; c += 4) {
        std::uint64_t source;
        std::uint64_t target;
        std::memcpy(&source, in + c, sizeof(source));
        std::memcpy(&target, out + c, sizeof(target));
        const std::uint64_t differs = source ^ keys;
        // High bit of each lane set where the lane is not zero, that is, not the key.
        const std::uint64_t nonKey = (((differs & kLow15) + kLow15) | differs) & kHigh;
        const std::uint64_t take = (nonKey >> 15) * 0xFFFFu;
        target = (source & take) | (target & ~take);
        std::memcpy(out + c, &target, sizeof(target));
    }
    for (; c < count; ++c) {
        if (in[c] != key) {
            out[c] = in[c];
        }
    }
}

}  // namespace

void BlitClipped(PixelStore& dst, std::int64_t x, std::int64_t y, const PixelStore& src,
                 std::int64_t srcLeft, std::int64_t srcTop, std::int64_t srcRight,
                 std::int64_t srcBottom, bool keyed, std::uint16_t key) {
    // Source rectangle to the source; what is cut off on the left or top moves the target.
    if (srcLeft < 0) {
        x -= srcLeft;
        srcLeft = 0;
    }
    if (srcTop < 0) {
        y -= srcTop;
        srcTop = 0;
    }
    srcRight = std::min<std::int64_t>(srcRight, src.width);
    srcBottom = std::min<std::int64_t>(srcBottom, src.height);
    // Then to the destination.
    if (x < 0) {
        srcLeft -= x;
        x = 0;
    }
    if (y < 0) {
        srcTop -= y;
        y = 0;
    }
    const std::int64_t width = std::min<std::int64_t>(srcRight - srcLeft, dst.width - x);
    const std::int64_t height = std::min<std::int64_t>(srcBottom - srcTop, dst.height - y);
    if (width <= 0 || height <= 0) {
        return;
    }

    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height);
    const std::size_t srcPitch = static_cast<std::size_t>(src.width);
    const std::size_t dstPitch = static_cast<std::size_t>(dst.width);
    const std::uint16_t* from = src.pixels.data() + static_cast<std::size_t>(srcTop) * srcPitch +
                                static_cast<std::size_t>(srcLeft);
    std::uint16_t* to =
        dst.pixels.data() + static_cast<std::size_t>(y) * dstPitch + static_cast<std::size_t>(x);

    // Within one store the rows may overlap: copy the block aside first.
    std::vector<std::uint16_t> aside;
    if (&src == &dst) {
        aside.resize(columns * rows);
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(aside.data() + r * columns, from + r * srcPitch,
                        columns * sizeof(std::uint16_t));
        }
        from = aside.data();
    }
    const std::size_t fromPitch = aside.empty() ? srcPitch : columns;

    if (!keyed && columns == fromPitch && columns == dstPitch) {
        // Whole rows on both sides: one contiguous block.
        std::memcpy(to, from, rows * columns * sizeof(std::uint16_t));
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint16_t* in = from + r * fromPitch;
        std::uint16_t* out = to + r * dstPitch;
        if (!keyed) {
            std::memcpy(out, in, columns * sizeof(std::uint16_t));
            continue;
        }
        KeyedRow(out, in, columns, key);
    }
}

}  // namespace gfx

bool CGapiSurface::Impl::BeginCreate(HRESULT* result) {
    HRESULT forced = GD_OK;
    if (gfx::TakeFault(gfx::testing::Operation::CreateSurface, &forced)) {
        // A forced failure leaves the surface empty, as a real one does.
        if (forced < 0 && !locked) {
            Clear();
        }
        *result = forced;
        return true;
    }
    if (locked) {
        *result = GDERR_LOCKEDSURFACE;
        return true;
    }
    Clear();
    return false;
}

CGapiSurface::CGapiSurface() : m_impl(std::make_unique<Impl>()) {}
CGapiSurface::~CGapiSurface() = default;

HRESULT CGapiSurface::CreateSurface(DWORD width, DWORD height) {
    HRESULT result = GD_OK;
    if (m_impl->BeginCreate(&result)) {
        return result;
    }
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return GDERR_INVALIDPARAMS;
    }
    m_impl->store = gfx::MakeStore(static_cast<int>(width), static_cast<int>(height));
    return m_impl->store ? GD_OK : GDERR_OUTOFMEMORY;
}

HRESULT CGapiSurface::SetColorKey(DWORD color) {
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    m_impl->hasKey = true;
    m_impl->key = gfx::Rgb565(color);
    return GD_OK;
}

HRESULT CGapiSurface::BltFast(LONG x, LONG y, CGapiSurface* source, const RECT* sourceRect,
                              DWORD flags, const GDBLTFASTFX* fx) {
    if (source == nullptr || fx != nullptr || (flags & ~GDBLTFAST_KEYSRC) != 0) {
        return GDERR_INVALIDPARAMS;
    }
    if (m_impl->Empty() || source->m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    const gfx::PixelStore& src = *source->m_impl->store;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = src.width;
    std::int64_t bottom = src.height;
    if (sourceRect != nullptr) {
        left = sourceRect->left;
        top = sourceRect->top;
        right = sourceRect->right;
        bottom = sourceRect->bottom;
    }
    const bool keyed = (flags & GDBLTFAST_KEYSRC) != 0 && source->m_impl->hasKey;
    gfx::BlitClipped(*m_impl->store, x, y, src, left, top, right, bottom, keyed,
                     source->m_impl->key);
    return GD_OK;
}

HRESULT CGapiSurface::FillRect(const RECT* rect, DWORD color, DWORD flags, const GDFILLRECTFX* fx) {
    if (fx != nullptr || flags != 0) {
        return GDERR_INVALIDPARAMS;
    }
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    gfx::PixelStore& store = *m_impl->store;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = store.width;
    std::int64_t bottom = store.height;
    if (rect != nullptr) {
        left = std::max<std::int64_t>(rect->left, 0);
        top = std::max<std::int64_t>(rect->top, 0);
        right = std::min<std::int64_t>(rect->right, store.width);
        bottom = std::min<std::int64_t>(rect->bottom, store.height);
    }
    if (right <= left || bottom <= top) {
        return GD_OK;
    }
    const std::uint16_t value = gfx::Rgb565(color);
    const std::size_t pitch = static_cast<std::size_t>(store.width);
    const std::size_t count = static_cast<std::size_t>(right - left);
    std::uint16_t* first = store.pixels.data() + static_cast<std::size_t>(top) * pitch +
                           static_cast<std::size_t>(left);
    std::fill_n(first, count, value);
    // The other rows copy the first, which runs at memory speed.
    for (std::int64_t row = top + 1; row < bottom; ++row) {
        std::memcpy(first + static_cast<std::size_t>(row - top) * pitch, first,
                    count * sizeof(std::uint16_t));
    }
    return GD_OK;
}

DWORD CGapiSurface::GetWidth() const {
    return m_impl->Empty() ? 0 : static_cast<DWORD>(m_impl->store->width);
}

DWORD CGapiSurface::GetHeight() const {
    return m_impl->Empty() ? 0 : static_cast<DWORD>(m_impl->store->height);
}

HRESULT CGapiSurface::GetBuffer(GDBUFFERDESC* description) {
    HRESULT forced = GD_OK;
    if (gfx::TakeFault(gfx::testing::Operation::GetBuffer, &forced)) {
        if (description != nullptr) {
            *description = GDBUFFERDESC{};
        }
        return forced;
    }
    if (description == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    *description = GDBUFFERDESC{};
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    if (m_impl->locked) {
        return GDERR_LOCKEDSURFACE;
    }
    gfx::PixelStore& store = *m_impl->store;
    description->dwWidth = static_cast<DWORD>(store.width);
    description->dwHeight = static_cast<DWORD>(store.height);
    description->lXPitch = static_cast<LONG>(sizeof(std::uint16_t));
    description->lYPitch = static_cast<LONG>(sizeof(std::uint16_t)) * store.width;
    description->pBuffer = store.pixels.data();
    m_impl->locked = true;
    return GD_OK;
}

HRESULT CGapiSurface::ReleaseBuffer() {
    if (!m_impl->locked) {
        return GDERR_NOTLOCKED;
    }
    m_impl->locked = false;
    return GD_OK;
}
