// DrawFrame at its heaviest (all three charts of a 31-day month and the picker open) against
// the work it cannot avoid, measured in the same run: one frame's memcpy of 153,600 bytes and
// the 1,962 sines of 3 charts x 218 columns x 3 curves. Target: at most 1.5 x that reference.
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

void BM_DrawFrame(benchmark::State& state) {
    APPCONFIG config{};
    config.hInstance = InstanceFromResourceTable(&kProgramResources);
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = 5;
    BenchApp app(config);
    CGapiDisplay display;
    app.LoadAssets(display, config.hInstance);
    const LONG births[4][3] = {{26, 7, 1975}, {14, 3, 1979}, {2, 11, 1981}, {21, 6, 1990}};
    for (int i = 0; i < 4; ++i) {
        app.Day[i] = births[i][0];
        app.Month[i] = births[i][1];
        app.Year[i] = births[i][2];
        app.Shown[i] = 1;
    }
    app.EditIndex = 2;
    CGapiSurface screen;
    screen.CreateSurface(240, 320);
    for (auto _ : state) {
        if (app.DrawFrame(screen, 0) < 0) {
            state.SkipWithError("DrawFrame failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFrame);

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
    const double frame = recorder.Nanos("BM_DrawFrame");
    if (reference > 0.0 && frame > 0.0) {
        std::printf("DrawFrame / (frame memcpy + %d sines): %.2f (target: at most 1.5)\n", kSines,
                    frame / reference);
    }
    return 0;
}
