// Full-screen blits (opaque and keyed), a 10-character text and a full-screen fill, next to a
// memcpy of the same 153,600 bytes measured in the same run. An opaque blit is meant to stay
// within twice the memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "gfx/gd.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr std::size_t kScreenBytes = kWidth * kHeight * sizeof(std::uint16_t);
constexpr std::uint16_t kKey = 0xF81F;

void Fill(CGapiSurface& surface, int width, int height, std::uint32_t seed, bool withKey) {
    surface.CreateSurface(static_cast<DWORD>(width), static_cast<DWORD>(height));
    GDBUFFERDESC desc{};
    if (surface.GetBuffer(&desc) != GD_OK) {
        return;
    }
    auto* pixels = static_cast<std::uint16_t*>(desc.pBuffer);
    for (int i = 0; i < width * height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto value = static_cast<std::uint16_t>(seed >> 16);
        pixels[i] = withKey && (seed >> 31) != 0 ? kKey : value;  // about half keyed
    }
    surface.ReleaseBuffer();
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

void BM_BltFastOpaque(benchmark::State& state) {
    CGapiSurface screen;
    CGapiSurface image;
    Fill(screen, kWidth, kHeight, 1, false);
    Fill(image, kWidth, kHeight, 2, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.BltFast(0, 0, &image, nullptr, 0, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_BltFastOpaque);

void BM_BltFastKeyed(benchmark::State& state) {
    CGapiSurface screen;
    CGapiSurface image;
    Fill(screen, kWidth, kHeight, 1, false);
    Fill(image, kWidth, kHeight, 3, true);
    image.SetColorKey(0xFF00FF);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.BltFast(0, 0, &image, nullptr, GDBLTFAST_KEYSRC, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_BltFastKeyed);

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

// Console output as usual, keeping each benchmark's time per iteration for the comparison.
class Recorder : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal.
    Recorder() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_nanos[run.run_name.function_name] =
                    run.GetAdjustedRealTime() *
                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Nanos(const std::string& name) const {
        const auto found = m_nanos.find(name);
        return found == m_nanos.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_nanos;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const double copy = recorder.Nanos("BM_Memcpy");
    const double blit = recorder.Nanos("BM_BltFastOpaque");
    if (copy > 0.0 && blit > 0.0) {
        std::printf("opaque full-screen blit / memcpy of %zu bytes: %.2f (target: at most 2)\n",
                    kScreenBytes, blit / copy);
    }
    return 0;
}
