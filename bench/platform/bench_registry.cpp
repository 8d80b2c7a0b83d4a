// The settings' burst at exit: eight values written, each opening and closing the key, into a
// file that already holds a hundred other values. Every write really changes the file, so each
// one pays for its two fsyncs. Runs in a folder on disk (/var/tmp, or $WAVECYCLE_BENCH_DIR),
// not in a tmpfs /tmp that would make fsync free.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/coredll.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Talvin\\Wavecycle";

class Store {
  public:
    Store() {
        const char* base = std::getenv("WAVECYCLE_BENCH_DIR");
        std::string pattern =
            std::string(base != nullptr ? base : "/var/tmp") + "/wavecycle-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_root = pattern;
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        std::filesystem::create_directories(m_root / "wavecycle");
        std::ofstream out(m_root / "wavecycle" / "registry.reg", std::ios::binary);
        out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";
        for (int i = 0; i < 100; ++i) {
            out << "\"Other_" << i << "\"=\"some earlier value " << i << "\"\n";
        }
    }
    ~Store() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    bool Ok() const { return !m_root.empty(); }

  private:
    std::filesystem::path m_root;
};

bool WriteSetting(const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG rc =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ReadSetting(const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    WCHAR buffer[256] = {};
    DWORD size = 128 * sizeof(WCHAR);
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                               &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void BM_SaveSettingsBurst(benchmark::State& state) {
    Store store;
    if (!store.Ok()) {
        state.SkipWithError("no folder for the store");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Alternate the years so that every one of the eight writes changes the file.
        const std::wstring year = std::to_wstring(1975 + (round++ % 2));
        for (int i = 0; i < 4; ++i) {
            if (!WriteSetting(L"Day_" + std::to_wstring(i), L"26/7/" + year) ||
                !WriteSetting(L"disp_" + std::to_wstring(i), round % 2 ? L"1" : L"0")) {
                state.SkipWithError("a write failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_SaveSettingsBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSettingsBurst(benchmark::State& state) {
    Store store;
    for (int i = 0; i < 4; ++i) {
        WriteSetting(L"Day_" + std::to_wstring(i), L"26/7/1975");
        WriteSetting(L"disp_" + std::to_wstring(i), L"1");
    }
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            bool ok = ReadSetting(L"Day_" + std::to_wstring(i)) &&
                      ReadSetting(L"disp_" + std::to_wstring(i));
            benchmark::DoNotOptimize(ok);
        }
    }
}
BENCHMARK(BM_LoadSettingsBurst)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
