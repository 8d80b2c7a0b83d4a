// Key input: the keys that are down, from the core services' key state.
#include "gfx/gd.h"
#include "gfx/internal.h"

CGapiInput::CGapiInput() = default;
CGapiInput::~CGapiInput() = default;

HRESULT CGapiInput::OpenInput() {
    m_open = true;
    return GD_OK;
}

HRESULT CGapiInput::CloseInput() {
    m_open = false;
    return GD_OK;
}

HRESULT CGapiInput::GetKeyList(_GDKEYLIST* keyList) {
    // A forced result comes before the argument and open checks, and still empties a list that was
    // passed.
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::GetKeyList)) {
        if (keyList != nullptr) {
            *keyList = _GDKEYLIST{};
        }
        return *forced;
    }
    if (keyList == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    *keyList = _GDKEYLIST{};
    // The list is already emptied here, so a caller that ignores the error sees no keys.
    if (!m_open) {
        return GDERR_INPUTNOTOPEN;
    }
    constexpr DWORD kCapacity = sizeof(keyList->dwKeys) / sizeof(keyList->dwKeys[0]);
    // Codes are tried in ascending order, so when the array fills up the higher ones are left out.
    for (int key = 0x01; key <= 0xFE && keyList->dwCount < kCapacity; ++key) {
        // The top bit means down now: 0x8001 counts, 0x0001 does not.
        if ((static_cast<USHORT>(GetAsyncKeyState(key)) & 0x8000u) != 0) {
            keyList->dwKeys[keyList->dwCount++] = static_cast<DWORD>(key);
        }
    }
    return GD_OK;
}
