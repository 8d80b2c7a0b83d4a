// Input translation: the host's pen, key and close events become messages for the device's
// foreground window, and the cursor and key state that GetCursorPos and GetAsyncKeyState read;
// GetKeyState reads the calling thread's own, which follows the key messages it takes.
#include <algorithm>
#include <limits>
#include <utility>

#include "platform/internal.h"
#include "platform/posix/never_destroyed.h"

namespace platform::detail {

namespace {

constexpr WPARAM kMkLButton = 0x0001;
constexpr int kVkLButton = 0x01;
constexpr int kVkShift = 0x10;

class PlatformSink : public host::EventSink {
  public:
    void OnPen(const host::PenEvent& event) override {
        HostWake wake;
        std::lock_guard guard(S().lock);
        const LONG x = std::clamp(event.x, 0, host::kScreenWidth - 1);
        const LONG y = std::clamp(event.y, 0, host::kScreenHeight - 1);
        S().cursor = POINT{x, y};
        UINT message = WM_MOUSEMOVE;
        if (event.action == host::PenAction::Down) {
            message = WM_LBUTTONDOWN;
            S().keys[kVkLButton] = true;
        } else if (event.action == host::PenAction::Up) {
            message = WM_LBUTTONUP;
            S().keys[kVkLButton] = false;
        }
        const WPARAM buttons = S().keys[kVkLButton] ? kMkLButton : 0;
        const LPARAM point = static_cast<LPARAM>(static_cast<std::uint32_t>(x) |
                                                 static_cast<std::uint32_t>(y) << 16);
        if (S().foreground != 0)
            PostLocked(S().foreground, message, buttons, point, wake);
    }

    void OnKey(const host::KeyEvent& event) override {
        HostWake wake;
        std::lock_guard guard(S().lock);
        if (event.virtualKey >= S().keys.size())
            return;
        const bool wasDown = std::exchange(S().keys[event.virtualKey], event.down);
        std::uint32_t flags = 1;  // repeat count
        if (event.down && (event.repeat || wasDown))
            flags |= 1u << 30;
        if (!event.down)
            flags |= 1u << 30 | 1u << 31;
        if (S().foreground != 0)
            PostLocked(S().foreground, event.down ? WM_KEYDOWN : WM_KEYUP, event.virtualKey,
                       static_cast<LPARAM>(flags), wake);
    }

    void OnClose() override { PostCloseToForeground(); }
};

}  // namespace

WPARAM CharFor(int vk) {
    if (vk >= 'A' && vk <= 'Z')
        return S().keys[kVkShift] ? static_cast<WPARAM>(vk) : static_cast<WPARAM>(vk - 'A' + 'a');
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK ||
        vk == VK_TAB || vk == VK_ESCAPE)
        return static_cast<WPARAM>(vk);
    return 0;
}

host::EventSink& Sink() {
    static posix::NeverDestroyed<PlatformSink> sink;
    return *sink;
}

void PumpHostOnce() {
    host::ActiveHost().WaitAndDispatch(std::chrono::milliseconds(0), Sink());
}

void PostCloseToForeground() {
    NoteEnding();  // a start from now on waits for this copy to end, rather than raise it
    HostWake wake;
    std::lock_guard guard(S().lock);
    std::uintptr_t target = S().foreground;
    if (target == 0) {
        for (auto it = S().windows.rbegin(); it != S().windows.rend(); ++it) {
            if (IsPublic(**it) && (*it)->visible) {
                target = (*it)->handle;
                break;
            }
        }
    }
    if (target != 0) {
        PostLocked(target, WM_SYSCOMMAND, SC_CLOSE, 0, wake);
    } else {
        S().closePending = true;  // e.g. SIGTERM during start-up: the first window gets it
    }
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(S().lock);
    *point = S().cursor;
    return TRUE;
}

// Whether the key is down now (the high bit); the device's "pressed since the last call" bit is
// not kept, as nothing reads it.
SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256)
        return 0;
    std::lock_guard guard(S().lock);
    return S().keys[static_cast<std::size_t>(virtualKey)] ? std::numeric_limits<SHORT>::min() : 0;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256)
        return 0;
    std::unique_lock held(S().lock);
    const std::uint8_t key = CurrentThread(held).keyState[static_cast<std::size_t>(virtualKey)];
    const int state = ((key & 0x80) != 0 ? 0x8000 : 0) | (key & 1);
    return static_cast<SHORT>(static_cast<std::int16_t>(static_cast<std::uint16_t>(state)));
}
