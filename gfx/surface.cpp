// Surfaces: blits, fills and direct access.
#include <algorithm>
#include <cstring>

#include "gfx/gd.h"
#include "gfx/internal.h"
#include "gfx/keyed_row.h"

namespace gfx {

// Clips the rectangle to both stores, then copies by the cheapest way the key allows. Coordinates
// are 64-bit so that the differences of extreme LONG values cannot overflow.
void BlitClipped(PixelStore& dst, std::int64_t x, std::int64_t y, PixelStore& src,
                 std::int64_t srcLeft, std::int64_t srcTop, std::int64_t srcRight,
                 std::int64_t srcBottom, bool keyed, std::uint16_t key) {
    // Source rectangle to the source; what is cut off on the left or top moves the target.
    if (srcLeft < 0) {
        // Subtracting the negative srcLeft moves the target right. With x = -3 and source columns
        // -2 to 10 of a source 8 wide, x becomes -1 and the columns 0 to 8; the target step below
        // then makes them 1 to 8 at x = 0, which is 7 columns.
        x -= srcLeft;
        srcLeft = 0;
    }
    if (srcTop < 0) {
        y -= srcTop;
        srcTop = 0;
    }
    srcRight = std::min<std::int64_t>(srcRight, src.Width());
    srcBottom = std::min<std::int64_t>(srcBottom, src.Height());
    // Then to the destination.
    if (x < 0) {
        srcLeft -= x;
        x = 0;
    }
    if (y < 0) {
        srcTop -= y;
        y = 0;
    }
    const std::int64_t width = std::min<std::int64_t>(srcRight - srcLeft, dst.Width() - x);
    const std::int64_t height = std::min<std::int64_t>(srcBottom - srcTop, dst.Height() - y);
    // Empty, inverted and wholly clipped rectangles end here, before Writable, so a blit that
    // draws nothing takes no stamp and forgets no rows.
    if (width <= 0 || height <= 0) {
        return;
    }
    // All within both stores now, so int.
    const int left = static_cast<int>(srcLeft);
    const int top = static_cast<int>(srcTop);
    const int columns = static_cast<int>(width);
    const int rows = static_cast<int>(height);

    // Rows of the rectangle without key pixels are copied as opaque ones. Within one store the
    // index is not used: the copy changes the rows it describes.
    const bool indexed = keyed && &src != &dst && src.IndexKey(key);
    const int right = left + columns;
    // Without an index every row of a keyed blit counts as keyed, and KeyedRow then tests each
    // pixel. The answer stays valid after dst.Writable below, because an index is used only when
    // the two stores differ.
    const auto rowKeyed = [&](int row) {
        return keyed && (!indexed || src.RowHoldsKey(row, left, right));
    };
    // The search stops at the first keyed row; it only decides whether the single block copy below
    // is possible.
    bool anyRowKeyed = false;
    for (int row = top; row < top + rows && !anyRowKeyed; ++row) {
        anyRowKeyed = rowKeyed(row);
    }

    const std::size_t srcPitch = static_cast<std::size_t>(src.Width());
    const std::size_t dstPitch = static_cast<std::size_t>(dst.Width());
    const std::uint16_t* from =
        src.Pixels() + static_cast<std::size_t>(top) * srcPitch + static_cast<std::size_t>(left);
    // For a blit within one store this leaves `from` valid: Writable returns the same buffer and
    // does not reallocate it.
    std::uint16_t* to = dst.Writable(static_cast<int>(y), static_cast<int>(y) + rows) +
                        static_cast<std::size_t>(y) * dstPitch + static_cast<std::size_t>(x);
    const std::size_t rowCount = static_cast<std::size_t>(rows);
    const std::size_t columnCount = static_cast<std::size_t>(columns);

    // Within one store the rows may overlap: copy the block aside first.
    std::vector<std::uint16_t> aside;
    // The copy also keeps source and target apart for memcpy and KeyedRow, neither of which allows
    // them to overlap.
    if (&src == &dst) {
        aside.resize(columnCount * rowCount);
        for (std::size_t r = 0; r < rowCount; ++r) {
            std::memcpy(aside.data() + r * columnCount, from + r * srcPitch,
                        columnCount * sizeof(std::uint16_t));
        }
        from = aside.data();
    }
    // The rows set aside are packed without gaps, so their pitch is the block's width. At least
    // one pixel is left at this point, so an empty `aside` means two different stores.
    const std::size_t fromPitch = aside.empty() ? srcPitch : columnCount;

    if (!anyRowKeyed && columnCount == fromPitch && columnCount == dstPitch) {
        // Whole rows on both sides: one contiguous block.
        std::memcpy(to, from, rowCount * columnCount * sizeof(std::uint16_t));
        return;
    }
    for (int r = 0; r < rows; ++r) {
        const std::uint16_t* in = from + static_cast<std::size_t>(r) * fromPitch;
        std::uint16_t* out = to + static_cast<std::size_t>(r) * dstPitch;
        // When no row is keyed, the per-row lookup is skipped.
        if (anyRowKeyed && rowKeyed(top + r)) {
            KeyedRow(out, in, columnCount, key);
        } else {
            std::memcpy(out, in, columnCount * sizeof(std::uint16_t));
        }
    }
}

}  // namespace gfx

// True means the caller must return *result at once; false means the surface has been emptied and
// creation may go on. Both forms of CreateSurface call this first, so their later failures leave
// the surface empty.
bool CGapiSurface::Impl::BeginCreate(HRESULT* result) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::CreateSurface)) {
        // A forced failure leaves the surface empty, as a real one does.
        if (*forced < 0 && !locked) {
            Clear();
        }
        *result = *forced;
        return true;
    }
    // Refused before Clear, because ReleaseBuffer still needs the store to undo the lock.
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
    // Checked while still unsigned, so that the casts to int below cannot change the value.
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
    // The key belongs to the surface and not to the store, so surfaces that share pixels can have
    // different keys.
    m_impl->hasKey = true;
    m_impl->key = gfx::Rgb565(color);
    m_impl->Touch();
    return GD_OK;
}

HRESULT CGapiSurface::BltFast(LONG x, LONG y, CGapiSurface* source, const RECT* sourceRect,
                              DWORD flags, const GDBLTFASTFX* fx) {
    // Any flag bit other than GDBLTFAST_KEYSRC is refused, and so is any effects record.
    if (source == nullptr || fx != nullptr || (flags & ~GDBLTFAST_KEYSRC) != 0) {
        return GDERR_INVALIDPARAMS;
    }
    if (m_impl->Empty() || source->m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    gfx::PixelStore& src = *source->m_impl->store;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = src.Width();
    std::int64_t bottom = src.Height();
    // The rectangle is not checked here: BlitClipped cuts it to the source, and one that lies
    // wholly outside still gives GD_OK with nothing drawn.
    if (sourceRect != nullptr) {
        left = sourceRect->left;
        top = sourceRect->top;
        right = sourceRect->right;
        bottom = sourceRect->bottom;
    }
    // Asking for the key on a source that has none gives a plain opaque copy, not an error.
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
    std::int64_t right = store.Width();
    std::int64_t bottom = store.Height();
    if (rect != nullptr) {
        left = std::max<std::int64_t>(rect->left, 0);
        top = std::max<std::int64_t>(rect->top, 0);
        right = std::min<std::int64_t>(rect->right, store.Width());
        bottom = std::min<std::int64_t>(rect->bottom, store.Height());
    }
    // A rectangle that is inverted or off the surface is a success that draws nothing, and
    // returning before Writable keeps the stamp unchanged.
    if (right <= left || bottom <= top) {
        return GD_OK;
    }
    const std::uint16_t value = gfx::Rgb565(color);
    const std::size_t pitch = static_cast<std::size_t>(store.Width());
    const std::size_t count = static_cast<std::size_t>(right - left);
    // Only the filled rows are declared as written, so the key index of the others survives.
    std::uint16_t* first = store.Writable(static_cast<int>(top), static_cast<int>(bottom)) +
                           static_cast<std::size_t>(top) * pitch + static_cast<std::size_t>(left);
    std::fill_n(first, count, value);
    // The other rows copy the first, which runs at memory speed.
    for (std::int64_t row = top + 1; row < bottom; ++row) {
        std::memcpy(first + static_cast<std::size_t>(row - top) * pitch, first,
                    count * sizeof(std::uint16_t));
    }
    return GD_OK;
}

std::uint64_t CGapiSurface::GetChangeStamp() const {
    const Impl& impl = *m_impl;
    // The store is asked as well, since another surface naming the same store may hold the lock.
    if (impl.locked || (impl.store && impl.store->Locked())) {
        return gfx::NewStamp();  // anything may be written meanwhile: never the same twice
    }
    // Both come from one counter, so the larger moves with either.
    return impl.store ? std::max(impl.version, impl.store->Stamp()) : impl.version;
}

std::uint64_t CGapiSurface::GetLibraryChangeStamp() {
    return gfx::LatestStamp();
}

DWORD CGapiSurface::GetWidth() const {
    return m_impl->Empty() ? 0 : static_cast<DWORD>(m_impl->store->Width());
}

DWORD CGapiSurface::GetHeight() const {
    return m_impl->Empty() ? 0 : static_cast<DWORD>(m_impl->store->Height());
}

HRESULT CGapiSurface::GetBuffer(GDBUFFERDESC* description) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::GetBuffer)) {
        if (description != nullptr) {
            *description = GDBUFFERDESC{};
        }
        return *forced;
    }
    // Once the pointer is known to be good the record is cleared, ahead of the remaining checks,
    // so that their failures leave no old buffer pointer in it.
    if (description == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    *description = GDBUFFERDESC{};
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    // One surface holds at most one lock. Nesting in the store comes from different surfaces that
    // share it.
    if (m_impl->locked) {
        return GDERR_LOCKEDSURFACE;
    }
    gfx::PixelStore& store = *m_impl->store;
    description->dwWidth = static_cast<DWORD>(store.Width());
    description->dwHeight = static_cast<DWORD>(store.Height());
    // Both pitches are in bytes: a surface 240 pixels wide has an X pitch of 2 and a Y pitch of
    // 480.
    description->lXPitch = static_cast<LONG>(sizeof(std::uint16_t));
    description->lYPitch = static_cast<LONG>(sizeof(std::uint16_t)) * store.Width();
    description->pBuffer = store.Lock();
    m_impl->locked = true;
    return GD_OK;
}

HRESULT CGapiSurface::ReleaseBuffer() {
    // Refusing here keeps a surface from undoing a lock that another surface took on the shared
    // store.
    if (!m_impl->locked) {
        return GDERR_NOTLOCKED;
    }
    m_impl->locked = false;
    m_impl->store->Unlock();
    return GD_OK;
}
