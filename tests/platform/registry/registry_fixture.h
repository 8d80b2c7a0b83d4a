// A private configuration folder per test, and short forms of the calls the program makes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/coredll.h"
#include "platform/registry/testing.h"

namespace registry_test {

// Points the store at a fresh temporary folder for each test, through XDG_CONFIG_HOME, and removes
// it afterwards. Tests can then work from both sides: the fixture's methods handle the raw file,
// while the free functions go through registry calls, opening and closing the key each time. Those
// use this key unless given another.
inline constexpr const wchar_t* kKey = L"Software\\Talvin\\Wavecycle";

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the string must be writable and is read back
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "wavecycle-reg-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        platform::registry::testing::ClearFaults();
    }
    void TearDown() override {
        platform::registry::testing::ClearFaults();
        std::error_code ignored;
        // A test may have taken away the folder's permissions, which would stop remove_all from
        // emptying it. Errors are dropped, as the folder may not exist.
        std::filesystem::permissions(Folder(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path Folder() const { return m_root / "wavecycle"; }
    std::filesystem::path File() const { return Folder() / "registry.reg"; }

    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(Folder());
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the next call.
        std::ofstream(File(), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as empty text.
    std::string ReadFile() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The temporary files of saves left in the store's folder.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("registry.reg.tmp", 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    std::filesystem::path m_root;
};

// Sizes as this platform's callers compute them: (length + 1) * sizeof(WCHAR).
inline LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Creates the key if needed and returns the code of the first call that fails.
inline LONG Write(const wchar_t* name, const std::wstring& text, const wchar_t* key = kKey) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    rc = SetText(h, name, text);
    RegCloseKey(h);
    return rc;
}

// A missing key, a missing value and a type other than REG_SZ all give nullopt.
inline std::optional<std::wstring> Read(const wchar_t* name, const wchar_t* key = kKey) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t buffer[2048] = {};
    // One character is held back, so the zeroed buffer stays terminated even when 2047 are filled.
    DWORD size = sizeof buffer - sizeof(WCHAR);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

}  // namespace registry_test
