// DrawFrame at its heaviest (all three charts of a 31-day month and the picker open) against
// what a frame drawn the plain way cannot do without, measured in the same run: one frame's
// memcpy of 153,600 bytes and the 1,962 sines of 3 charts x 218 columns x 3 curves. Two cases:
// a changed frame (the chart date differs from the last frame's every time; target at most
// 0.8 x that reference) and an unchanged one (target at most 0.05 x).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/rhythm_app.h"
#include "bench/time_recorder.h"
#include "platform/resources.h"

namespace {

constexpr std::size_t kFrameBytes = 240 * 320 * 2;
constexpr int kSines = 3 * 218 * 3;

class BenchApp : public CRhythmApp {
  public:
    explicit BenchApp(const APPCONFIG& config) : CRhythmApp(config) {}
    using CRhythmApp::Day;
    using CRhythmApp::EditIndex;
    using CRhythmApp::Month;
    using CRhythmApp::Shown;
    using CRhythmApp::Year;
};

void BM_Reference(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 0x5A);
    std::vector<std::uint8_t> to(kFrameBytes);
    double phase = 0.25;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        double sum = 0.0;
        for (int i = 0; i < kSines; ++i) {
            sum += std::sin(phase * i);
        }
        benchmark::DoNotOptimize(sum);
        phase += 1e-9;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Reference);

// The heaviest frame's state, its images loaded.
void SetUpHeaviest(BenchApp& app) {
    CGapiDisplay display;
    app.LoadAssets(display, InstanceFromResourceTable(&kProgramResources));
    const LONG births[4][3] = {{26, 7, 1975}, {14, 3, 1979}, {2, 11, 1981}, {21, 6, 1990}};
    for (int i = 0; i < 4; ++i) {
        app.Day[i] = births[i][0];
        app.Month[i] = births[i][1];
        app.Year[i] = births[i][2];
        app.Shown[i] = 1;
    }
    app.EditIndex = 2;
}

APPCONFIG BenchConfig() {
    APPCONFIG config{};
    config.hInstance = InstanceFromResourceTable(&kProgramResources);
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = 5;
    return config;
}

void BM_ChangedFrame(benchmark::State& state) {
    BenchApp app(BenchConfig());
    SetUpHeaviest(app);
    CGapiSurface screen;
    screen.CreateSurface(240, 320);
    LONG day = 0;
    for (auto _ : state) {
        // Every day of July in turn, as taps on the chart would give.
        app.Day[0] = day + 1;
        day = (day + 1) % 31;
        if (app.DrawFrame(screen, 0) < 0) {
            state.SkipWithError("DrawFrame failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChangedFrame);

void BM_UnchangedFrame(benchmark::State& state) {
    BenchApp app(BenchConfig());
    SetUpHeaviest(app);
    CGapiSurface screen;
    screen.CreateSurface(240, 320);
    app.DrawFrame(screen, 0);
    for (auto _ : state) {
        if (app.DrawFrame(screen, 0) < 0) {
            state.SkipWithError("DrawFrame failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace

int main(int argc, char** argv) {
    // The application object saves its date set when it ends: into a private folder.
    std::string store = (std::filesystem::temp_directory_path() / "wavecycle-bench-XXXXXX");
    if (mkdtemp(store.data()) == nullptr) {
        return 1;
    }
    setenv("XDG_CONFIG_HOME", store.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench_support::TimeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(store, ignored);
    const double reference = recorder.Nanos("BM_Reference");
    const double changed = recorder.Nanos("BM_ChangedFrame");
    const double unchanged = recorder.Nanos("BM_UnchangedFrame");
    if (reference > 0.0 && changed > 0.0 && unchanged > 0.0) {
        std::printf("changed frame / (frame memcpy + %d sines): %.2f (target: at most 0.8)\n",
                    kSines, changed / reference);
        std::printf("unchanged frame / (frame memcpy + %d sines): %.3f (target: at most 0.05)\n",
                    kSines, unchanged / reference);
    }
    return 0;
}
