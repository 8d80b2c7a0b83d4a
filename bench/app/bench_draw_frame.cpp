// DrawFrame at its heaviest (all three charts of a 31-day month and the picker open) against
// what a frame drawn the plain way cannot do without, measured in the same run: one frame's
// memcpy of 153,600 bytes and the 1,962 sines of 3 charts x 218 columns x 3 curves. Two cases:
// a changed frame (the chart date differs from the last frame's every time; target at most
// 0.8 x that reference) and an unchanged one (target at most 0.05 x). The ratios come from
// rounds that alternate the three, after the per-benchmark figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/rhythm_app.h"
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

// One reference step: the frame's memcpy and the sines, `phase` moving so none is folded away.
void ReferenceStep(std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, double& phase) {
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

void BM_Reference(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 0x5A);
    std::vector<std::uint8_t> to(kFrameBytes);
    double phase = 0.25;
    for (auto _ : state) {
        ReferenceStep(from, to, phase);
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

// The heaviest frame's application object and its screen. Step draws the next frame; a
// changing rig first moves the chart date on to the next day of July, as taps on the chart
// would, while an unchanged one draws the same state again.
struct FrameRig {
    explicit FrameRig(bool changes) : changing(changes), app(BenchConfig()) {
        SetUpHeaviest(app);
        screen.CreateSurface(240, 320);
        if (!changing) {
            app.DrawFrame(screen, 0);
        }
    }
    bool Step() {
        if (changing) {
            app.Day[0] = day + 1;
            day = (day + 1) % 31;
        }
        const bool drawn = app.DrawFrame(screen, 0) >= 0;
        benchmark::ClobberMemory();
        return drawn;
    }

    const bool changing;
    BenchApp app;
    CGapiSurface screen;
    LONG day = 0;
};

void RunFrames(benchmark::State& state, bool changing) {
    FrameRig rig(changing);
    for (auto _ : state) {
        if (!rig.Step()) {
            state.SkipWithError("DrawFrame failed");
            break;
        }
    }
}

void BM_ChangedFrame(benchmark::State& state) {
    RunFrames(state, true);
}
BENCHMARK(BM_ChangedFrame);

void BM_UnchangedFrame(benchmark::State& state) {
    RunFrames(state, false);
}
BENCHMARK(BM_UnchangedFrame);

// Nanoseconds per call of step over `count` calls.
template <class Step>
double NanosPerCall(int count, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        step();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / count;
}

struct Spread {
    double min = 0.0;
    double median = 0.0;
    double max = 0.0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Spread{values.front(), values[values.size() / 2], values.back()};
}

// The reference and both frames in alternating blocks of about a millisecond each, so a change
// in the machine's load meets all three alike: one ratio a round, the median of the rounds.
// A block of changed frames covers the 31 days of July a whole number of times.
bool InterleavedRatios(Spread& changed, Spread& unchanged) {
    constexpr int kRounds = 41;
    std::vector<std::uint8_t> from(kFrameBytes, 0x5A);
    std::vector<std::uint8_t> to(kFrameBytes);
    double phase = 0.25;
    FrameRig changedRig(true);
    FrameRig unchangedRig(false);
    bool drawn = true;
    std::vector<double> changedRatios;
    std::vector<double> unchangedRatios;
    for (int round = -1; round < kRounds; ++round) {  // round -1 warms up
        const double reference = NanosPerCall(40, [&] { ReferenceStep(from, to, phase); });
        const double frame = NanosPerCall(62, [&] { drawn = changedRig.Step() && drawn; });
        const double still = NanosPerCall(2000, [&] { drawn = unchangedRig.Step() && drawn; });
        if (round >= 0) {
            changedRatios.push_back(frame / reference);
            unchangedRatios.push_back(still / reference);
        }
    }
    changed = SpreadOf(changedRatios);
    unchanged = SpreadOf(unchangedRatios);
    return drawn;
}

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    Spread changed;
    Spread unchanged;
    const bool drawn = InterleavedRatios(changed, unchanged);
    std::filesystem::remove_all(store, ignored);
    if (!drawn) {
        std::fprintf(stderr, "bench_draw_frame: DrawFrame failed\n");
        return 1;
    }
    std::printf(
        "interleaved rounds, min / median / max: changed %.2f / %.2f / %.2f, "
        "unchanged %.3f / %.3f / %.3f\n",
        changed.min, changed.median, changed.max, unchanged.min, unchanged.median, unchanged.max);
    std::printf("changed frame / (frame memcpy + %d sines): %.2f (target: at most 0.8)\n", kSines,
                changed.median);
    std::printf("unchanged frame / (frame memcpy + %d sines): %.3f (target: at most 0.05)\n",
                kSines, unchanged.median);
    return 0;
}
