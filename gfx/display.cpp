// The display: the back buffer and its way to the host's screen.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "gfx/gd.h"
#include "gfx/internal.h"
#include "platform/host/host.h"

namespace {

// The device has one screen: at most one display of the process holds it.
std::atomic<const void*> g_screenOwner{nullptr};

}  // namespace

struct CGapiDisplay::Impl {
    std::mutex mutex;
    // Read without the lock by DeviceToLogical.
    std::atomic<DWORD> mode{GDDISPLAYMODE_PORTRAIT};
    bool open = false;
    bool suspended = false;
    bool lost = false;
    std::shared_ptr<gfx::PixelStore> backBuffer;
    // The back buffer's stamp when it was last handed to the host; 0: nothing handed yet.
    std::uint64_t shownStamp = 0;
    // The library's stamp when the host was last known to have the back buffer's picture: while
    // it stands no store changed, so an idle flip need not look at the back buffer at all.
    std::uint64_t shownLibraryStamp = 0;

    // A fresh black back buffer; surfaces that named the old one keep it to themselves.
    HRESULT ReplaceBackBuffer() {
        auto fresh = gfx::MakeStore(host::kScreenWidth, host::kScreenHeight);
        if (!fresh) {
            return GDERR_OUTOFMEMORY;
        }
        backBuffer = std::move(fresh);
        lost = true;
        return GD_OK;
    }

    void Close() {
        open = false;
        suspended = false;
        lost = false;
        backBuffer.reset();
        shownStamp = 0;
        shownLibraryStamp = 0;
        const void* self = this;
        g_screenOwner.compare_exchange_strong(self, nullptr);
    }
};

CGapiDisplay::CGapiDisplay() : m_impl(std::make_unique<Impl>()) {}

CGapiDisplay::~CGapiDisplay() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->open) {
        m_impl->Close();
    }
}

HRESULT CGapiDisplay::SetDisplayMode(DWORD mode) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::SetDisplayMode))
        return *forced;
    if (mode != GDDISPLAYMODE_PORTRAIT) {
        return GDERR_INVALIDMODE;
    }
    std::lock_guard lock(m_impl->mutex);
    m_impl->mode.store(mode);
    return m_impl->open ? m_impl->ReplaceBackBuffer() : GD_OK;
}

HRESULT CGapiDisplay::OpenDisplay(HWND window, DWORD flags) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::OpenDisplay))
        return *forced;
    if ((flags & ~GDOPEN_FULLSCREEN) != 0 || window == nullptr || !IsWindow(window)) {
        return GDERR_INVALIDPARAMS;
    }
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->open) {
        return GDERR_DISPLAYOPEN;
    }
    if (!host::ActiveHost().HasScreen()) {
        return GDERR_NOSCREEN;
    }
    auto backBuffer = gfx::MakeStore(host::kScreenWidth, host::kScreenHeight);
    if (!backBuffer) {
        return GDERR_OUTOFMEMORY;
    }
    const void* none = nullptr;
    if (!g_screenOwner.compare_exchange_strong(none, m_impl.get())) {
        return GDERR_DISPLAYOPEN;
    }
    m_impl->backBuffer = std::move(backBuffer);
    m_impl->open = true;
    m_impl->suspended = false;
    m_impl->lost = false;
    return GD_OK;
}

HRESULT CGapiDisplay::GetBackBuffer(CGapiSurface* surface) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::GetBackBuffer))
        return *forced;
    if (surface == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open) {
        return GDERR_DISPLAYNOTOPEN;
    }
    CGapiSurface::Impl& target = *surface->m_impl;
    if (target.locked) {
        return GDERR_LOCKEDSURFACE;
    }
    target.Clear();
    target.store = m_impl->backBuffer;
    m_impl->lost = false;
    return GD_OK;
}

HRESULT CGapiDisplay::Flip() {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::Flip))
        return *forced;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open) {
        return GDERR_DISPLAYNOTOPEN;
    }
    if (m_impl->suspended) {
        return GDERR_DISPLAYSUSPENDED;
    }
    if (m_impl->lost) {
        m_impl->lost = false;
        return GDERR_BACKBUFFERLOST;
    }
    const std::uint64_t library = gfx::LatestStamp();
    if (library == m_impl->shownLibraryStamp) {
        return GD_OK;
    }
    const gfx::PixelStore& backBuffer = *m_impl->backBuffer;
    // Untouched since the last flip: the host already has exactly this picture.
    if (!backBuffer.Locked() && backBuffer.Stamp() == m_impl->shownStamp) {
        m_impl->shownLibraryStamp = library;
        return GD_OK;
    }
    const std::size_t count = static_cast<std::size_t>(backBuffer.Width()) *
                              static_cast<std::size_t>(backBuffer.Height());
    host::ActiveHost().Present(host::FramePixels(backBuffer.Pixels(), count));
    m_impl->shownStamp = backBuffer.Locked() ? 0 : backBuffer.Stamp();
    // A locked store made `library` a stamp of its own, which never comes round again.
    m_impl->shownLibraryStamp = library;
    return GD_OK;
}

HRESULT CGapiDisplay::SuspendDisplay() {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::SuspendDisplay))
        return *forced;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open) {
        return GDERR_DISPLAYNOTOPEN;
    }
    m_impl->suspended = true;
    return GD_OK;
}

HRESULT CGapiDisplay::ResumeDisplay() {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::ResumeDisplay))
        return *forced;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open) {
        return GDERR_DISPLAYNOTOPEN;
    }
    if (!m_impl->suspended) {
        return GD_OK;  // nothing was released
    }
    m_impl->suspended = false;
    return m_impl->ReplaceBackBuffer();
}

HRESULT CGapiDisplay::CloseDisplay() {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::CloseDisplay))
        return *forced;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->open) {
        return GDERR_DISPLAYNOTOPEN;
    }
    m_impl->Close();
    return GD_OK;
}

HRESULT CGapiDisplay::DeviceToLogical(POINT* point) {
    if (point == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    switch (m_impl->mode.load()) {
        case GDDISPLAYMODE_PORTRAIT:
            return GD_OK;  // the display is the device screen, unrotated and unscaled
        default:
            return GDERR_INVALIDMODE;
    }
}
