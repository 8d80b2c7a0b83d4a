// The headless host's snapshot: writing one frame as PNG (temporary file, rename), and
// presenting a frame identical to the one last written, which an idle chart does five times a
// second. The frame looks like a chart: black, a grey band, three sine curves and a few marks.
// Runs in /var/tmp (or $WAVECYCLE_BENCH_DIR), where writes reach a real file system.
// Target: a changed frame written in under 1.5 ms (libpng's default settings take about 3.5 ms
// here); an identical frame costs a comparison and no write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/headless/headless_host.h"

namespace {

host::Frame ChartLikeFrame(int shift) {
    host::Frame frame;
    constexpr std::uint16_t kColours[] = {0xF800, 0x07E0, 0x001F};
    for (int y = 280; y < host::kScreenHeight; ++y) {
        for (int x = 0; x < host::kScreenWidth; ++x) {
            frame.pixels[static_cast<std::size_t>(y) * host::kScreenWidth + x] =
                (x / 7) % 2 == 0 && y > 300 ? 0xFFFF : 0x8410;
        }
    }
    for (int curve = 0; curve < 3; ++curve) {
        const double period = 7.0 * (23 + 5 * curve);
        for (int x = 0; x < host::kScreenWidth; ++x) {
            const double phase = 2.0 * 3.14159265358979 * (x + shift) / period;
            const int y = 140 + static_cast<int>(std::lround(100.0 * std::sin(phase)));
            frame.pixels[static_cast<std::size_t>(y) * host::kScreenWidth + x] = kColours[curve];
        }
    }
    return frame;
}

std::filesystem::path BenchFolder() {
    const char* base = std::getenv("WAVECYCLE_BENCH_DIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/var/tmp") + "/wavecycle-bench-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                              : std::filesystem::path();
}

void BM_WriteChangedFrame(benchmark::State& state) {
    const std::filesystem::path folder = BenchFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot make a folder in /var/tmp");
        return;
    }
    const std::string path = (folder / "shot.png").string();
    const host::Frame frames[] = {ChartLikeFrame(0), ChartLikeFrame(7)};
    std::size_t i = 0;
    for (auto _ : state) {
        if (!host::WriteFramePng(frames[i++ % 2], path)) {
            state.SkipWithError("the snapshot could not be written");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteChangedFrame)->Unit(benchmark::kMillisecond);

void BM_PresentIdenticalFrame(benchmark::State& state) {
    const std::filesystem::path folder = BenchFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot make a folder in /var/tmp");
        return;
    }
    host::HeadlessHost headless((folder / "shot.png").string());
    const host::Frame frame = ChartLikeFrame(0);
    headless.Present(frame);
    for (auto _ : state) {
        headless.Present(frame);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PresentIdenticalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
