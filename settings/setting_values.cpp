// WriteSetting and ReadSetting: one registry value of a product's key per call. No key handle
// is kept between calls.
#include <cstdlib>
#include <cstring>

#include "settings/settings.h"

namespace {

// At most kSettingWideChars characters of `text` as wide text, always terminated; false when
// the text does not convert in the current locale.
bool ToWide(const char* text, WCHAR (&out)[kSettingWideChars + 1]) {
    std::size_t n = std::mbstowcs(out, text, kSettingWideChars);
    if (n == static_cast<std::size_t>(-1)) {
        return false;
    }
    out[n < kSettingWideChars ? n : kSettingWideChars] = 0;
    return true;
}

// Closes the key on every path out of a call.
class KeyCloser {
  public:
    explicit KeyCloser(HKEY key) : m_key(key) {}
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;
    ~KeyCloser() { RegCloseKey(m_key); }

  private:
    HKEY m_key;
};

}  // namespace

bool SettingsKeyPath(const char* productName, std::wstring& path) {
    WCHAR product[kSettingWideChars + 1];
    if (!ToWide(productName, product)) {
        return false;
    }
    path = L"Software\\Talvin\\";
    path += product;
    return true;
}

int WriteSetting(const char* valueName, const char* valueText, const char* productName) {
    std::wstring path;
    if (!SettingsKeyPath(productName, path)) {
        return 0;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
        return 0;
    }
    KeyCloser closer(key);
    WCHAR name[kSettingWideChars + 1];
    WCHAR text[kSettingWideChars + 1];
    if (!ToWide(valueName, name) || !ToWide(valueText, text)) {
        return 0;
    }
    const auto size = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int ReadSetting(const char* valueName, char (&out)[kSettingTextBytes], const char* productName) {
    std::wstring path;
    if (!SettingsKeyPath(productName, path)) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    KeyCloser closer(key);
    WCHAR name[kSettingWideChars + 1];
    if (!ToWide(valueName, name)) {
        return 0;
    }
    // Twice the size limit, zeroed: whatever bytes the value holds, a terminator follows them.
    WCHAR data[2 * kSettingReadChars] = {};
    DWORD size = kSettingReadChars * sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
        return 0;
    }
    char text[kSettingTextBytes];
    std::size_t n = std::wcstombs(text, data, sizeof text);
    if (n == static_cast<std::size_t>(-1) || n >= sizeof text) {
        return 0;  // not text in this locale, or no room for the terminator
    }
    std::memcpy(out, text, n + 1);
    return 1;
}
