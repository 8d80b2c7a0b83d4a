// Full-screen blits (opaque, keyed with about half the pixels keyed, keyed without a key pixel),
// the picker panel's region opaque and keyed, a 10-character text, the texts of a whole chart
// frame in the program's fonts and a full-screen fill, next to a memcpy of the same 153,600
// bytes measured in the same run. An opaque blit is meant to
// stay within twice the memcpy, and a keyed one whose source rectangle holds no key pixel
// within 1.2 times the opaque one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/time_recorder.h"
#include "gfx/gd.h"
#include "platform/resources.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr std::size_t kScreenBytes = kWidth * kHeight * sizeof(std::uint16_t);
constexpr std::uint16_t kKey = 0xF81F;
// The picker image: a 219 x 240 panel without key pixels, and right of it a 25-column strip of
// key colour holding the selected-day ring.
constexpr int kPickerWidth = 244;
constexpr int kPickerHeight = 240;
constexpr int kPanelWidth = 219;
constexpr int kPanelX = 10;
constexpr int kPanelY = 30;

// Random pixels that are never the key, except where `keyed(x, y, seed)` says so.
template <typename Keyed>
void Fill(CGapiSurface& surface, int width, int height, std::uint32_t seed, Keyed keyed) {
    surface.CreateSurface(static_cast<DWORD>(width), static_cast<DWORD>(height));
    GDBUFFERDESC desc{};
    if (surface.GetBuffer(&desc) != GD_OK) {
        return;
    }
    auto* pixels = static_cast<std::uint16_t*>(desc.pBuffer);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            auto value = static_cast<std::uint16_t>(seed >> 16);
            if (value == kKey) {
                value ^= 1;
            }
            pixels[y * width + x] = keyed(x, y, seed) ? kKey : value;
        }
    }
    surface.ReleaseBuffer();
}

void Fill(CGapiSurface& surface, int width, int height, std::uint32_t seed, bool halfKeyed) {
    Fill(surface, width, height, seed,
         [halfKeyed](int, int, std::uint32_t s) { return halfKeyed && (s >> 31) != 0; });
}

void MakePicker(CGapiSurface& picker) {
    Fill(picker, kPickerWidth, kPickerHeight, 4, [](int x, int y, std::uint32_t) {
        if (x < kPanelWidth) {
            return false;
        }
        const int dx = x - (kPanelWidth + 12);
        const int dy = y - 7;
        const int distance = dx * dx + dy * dy;
        return y >= 14 || distance < 25 || distance > 49;  // a ring of radius 5 to 7
    });
    picker.SetColorKey(0xFF00FF);
}

// A strip of 96 cells of 8 columns (7 ink, 1 blank) and 15 rows, like the chart's small font.
void MakeFont(CGapiBitmapFont& font) {
    constexpr int kCell = 8;
    constexpr int kGap = 1;
    constexpr int kStripWidth = 96 * (kCell + kGap);
    constexpr int kStripHeight = 15;
    font.CreateSurface(kStripWidth, kStripHeight);
    GDBUFFERDESC desc{};
    if (font.GetBuffer(&desc) != GD_OK) {
        return;
    }
    auto* pixels = static_cast<std::uint16_t*>(desc.pBuffer);
    for (int x = 0; x < kStripWidth; ++x) {
        const bool cell = x % (kCell + kGap) < kCell;
        pixels[x] = cell ? 0xFFFF : kKey;
        for (int y = 1; y < kStripHeight; ++y) {
            const bool ink = cell && x % (kCell + kGap) < kCell - 1 && (x + y) % 3 != 0;
            pixels[y * kStripWidth + x] = ink ? 0xFFFF : kKey;
        }
    }
    font.ReleaseBuffer();
    font.SetColorKey(0xFF00FF);
    font.CreateFont(0, nullptr);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kScreenBytes, 0x5A);
    std::vector<std::uint8_t> to(kScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_Memcpy);

// A full-screen blit of a random image: with about half of it key pixels or none, and with
// the key honoured or not.
void BlitScreen(benchmark::State& state, bool keyPixels, DWORD flags) {
    CGapiSurface screen;
    CGapiSurface image;
    Fill(screen, kWidth, kHeight, 1, false);
    Fill(image, kWidth, kHeight, keyPixels ? 3 : 2, keyPixels);
    if (flags == GDBLTFAST_KEYSRC) {
        image.SetColorKey(0xFF00FF);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.BltFast(0, 0, &image, nullptr, flags, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}

void BM_BltFastOpaque(benchmark::State& state) {
    BlitScreen(state, false, 0);
}
BENCHMARK(BM_BltFastOpaque);

void BM_BltFastKeyed(benchmark::State& state) {
    BlitScreen(state, true, GDBLTFAST_KEYSRC);
}
BENCHMARK(BM_BltFastKeyed);

void BM_BltFastKeyedNoKeyPixels(benchmark::State& state) {
    BlitScreen(state, false, GDBLTFAST_KEYSRC);
}
BENCHMARK(BM_BltFastKeyedNoKeyPixels);

// The picker panel (no key pixels) out of an image whose rows end in key colour.
void BlitPanel(benchmark::State& state, DWORD flags) {
    CGapiSurface screen;
    CGapiSurface picker;
    Fill(screen, kWidth, kHeight, 1, false);
    MakePicker(picker);
    const RECT panel{0, 0, kPanelWidth, kPickerHeight};
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.BltFast(kPanelX, kPanelY, &picker, &panel, flags, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPanelWidth *
                            kPickerHeight * static_cast<std::int64_t>(sizeof(std::uint16_t)));
}

void BM_BltFastPanelOpaque(benchmark::State& state) {
    BlitPanel(state, 0);
}
BENCHMARK(BM_BltFastPanelOpaque);

void BM_BltFastPanelKeyed(benchmark::State& state) {
    BlitPanel(state, GDBLTFAST_KEYSRC);
}
BENCHMARK(BM_BltFastPanelKeyed);

void BM_DrawText10(benchmark::State& state) {
    CGapiSurface screen;
    Fill(screen, kWidth, kHeight, 1, false);
    CGapiBitmapFont font;
    MakeFont(font);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            screen.DrawTextW(240, 305, L"26/07/1975", &font, GDDRAWTEXT_RIGHT, nullptr, nullptr));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawText10);

// The texts of the heaviest chart frame (three charts, the picker open on November 1981), in the
// program's own fonts and places: 159 glyphs.
void BM_DrawTextFrame(benchmark::State& state) {
    constexpr DWORD kLargeFontImage = 102;
    constexpr DWORD kSmallFontImage = 123;
    const HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    CGapiBitmapFont small;
    CGapiBitmapFont large;
    for (auto [font, id] :
         {std::pair{&small, kSmallFontImage}, std::pair{&large, kLargeFontImage}}) {
        if (font->CreateSurface(instance, id, L"GIF") != GD_OK ||
            font->SetColorKey(0xFF00FF) != GD_OK || font->CreateFont(0, nullptr) != GD_OK) {
            state.SkipWithError("no font");
            return;
        }
    }
    struct Text {
        CGapiBitmapFont* font;
        LONG x;
        LONG y;
        const wchar_t* text;
        DWORD flags;
    };
    std::vector<Text> texts = {
        {&small, 240, 305, L"26/7/1975", GDDRAWTEXT_RIGHT},
        {&small, 20, 85, L"master", GDDRAWTEXT_LEFT},
        {&small, 240, 85, L"14/3/1979", GDDRAWTEXT_RIGHT},
        {&small, 240, 155, L"63%", GDDRAWTEXT_RIGHT},
        {&small, 20, 170, L"slave 1", GDDRAWTEXT_LEFT},
        {&small, 60, 170, L"P:92% E:46% M:17%", GDDRAWTEXT_LEFT},
        {&small, 240, 170, L"2/11/1981", GDDRAWTEXT_RIGHT},
        {&small, 240, 240, L"51%", GDDRAWTEXT_RIGHT},
        {&small, 20, 255, L"slave 2", GDDRAWTEXT_LEFT},
        {&small, 60, 255, L"P:4% E:100% M:50%", GDDRAWTEXT_LEFT},
        {&small, 240, 255, L"21/6/1990", GDDRAWTEXT_RIGHT},
        {&large, 85, 42, L"november", GDDRAWTEXT_CENTER},
        {&large, 184, 42, L"1981", GDDRAWTEXT_CENTER},
    };
    static const wchar_t* const kDays[] = {L"1",  L"2",  L"3",  L"4",  L"5",  L"6",  L"7",  L"8",
                                           L"9",  L"10", L"11", L"12", L"13", L"14", L"15", L"16",
                                           L"17", L"18", L"19", L"20", L"21", L"22", L"23", L"24",
                                           L"25", L"26", L"27", L"28", L"29", L"30"};
    for (int k = 0; k < 30; ++k) {  // November 1981 starts on a Sunday
        texts.push_back(
            {&large, 30 * (k % 7) + 30, 30 * (k / 7) + 90, kDays[k], GDDRAWTEXT_CENTER});
    }
    CGapiSurface screen;
    Fill(screen, kWidth, kHeight, 1, false);
    for (auto _ : state) {
        for (const Text& t : texts) {
            benchmark::DoNotOptimize(
                screen.DrawTextW(t.x, t.y, t.text, t.font, t.flags, nullptr, nullptr));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextFrame);

void BM_FillRectScreen(benchmark::State& state) {
    CGapiSurface screen;
    Fill(screen, kWidth, kHeight, 1, false);
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.FillRect(&all, 0x626622, 0, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_FillRectScreen);

// Console output as usual, keeping each benchmark's time per iteration for the comparison: the
// median of the repetitions when there are some (this machine is shared and noisy), else the

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench_support::TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const double copy = recorder.Nanos("BM_Memcpy");
    const double blit = recorder.Nanos("BM_BltFastOpaque");
    if (copy > 0.0 && blit > 0.0) {
        std::printf("opaque full-screen blit / memcpy of %zu bytes: %.2f (target: at most 2)\n",
                    kScreenBytes, blit / copy);
    }
    const double keyFree = recorder.Nanos("BM_BltFastKeyedNoKeyPixels");
    if (blit > 0.0 && keyFree > 0.0) {
        std::printf(
            "keyed full-screen blit without key pixels / opaque: %.2f (target: at most "
            "1.2)\n",
            keyFree / blit);
    }
    const double halfKeyed = recorder.Nanos("BM_BltFastKeyed");
    if (blit > 0.0 && halfKeyed > 0.0) {
        std::printf("keyed full-screen blit, about half keyed / opaque: %.2f\n", halfKeyed / blit);
    }
    const double panelOpaque = recorder.Nanos("BM_BltFastPanelOpaque");
    const double panelKeyed = recorder.Nanos("BM_BltFastPanelKeyed");
    if (panelOpaque > 0.0 && panelKeyed > 0.0) {
        std::printf("keyed %d x %d panel blit / opaque: %.2f (target: at most 1.2)\n", kPanelWidth,
                    kPickerHeight, panelKeyed / panelOpaque);
    }
    return 0;
}
