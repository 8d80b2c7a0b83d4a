// Writing the device's frame into the desktop window's surface, as the main thread does before
// each frame goes on screen: the whole picture (a window's first frame, an expose) and the
// rows a tap changes, at the window's scale factors. The window's surface lies in memory, so
// no X server is measured.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/host/sdl/framebuffer.h"
#include "platform/host/sdl/memory_window.h"

namespace {

// A frame of many colours, so that no row is one run.
host::Frame TestFrame() {
    host::Frame frame;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    }
    return frame;
}

// A tap on a person's toggle redraws the strips: some 120 rows.
constexpr host::RowSpan kTappedRows{180, 299};

void BM_Write(benchmark::State& state, bool whole) {
    const host::MemoryWindow window(static_cast<int>(state.range(0)));
    if (window.Get() == nullptr || !host::Framebuffer::CanDraw(window.Get())) {
        state.SkipWithError(window.Error().c_str());
        return;
    }
    const host::Frame frame = TestFrame();
    host::Framebuffer framebuffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            whole ? framebuffer.WriteWhole(window.Get(), frame.pixels)
                  : framebuffer.WriteRows(window.Get(), frame.pixels, kTappedRows));
        framebuffer.Show(nullptr);  // forgets what was written; nothing goes on screen
    }
}
BENCHMARK_CAPTURE(BM_Write, WholeFrame, true)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK_CAPTURE(BM_Write, TappedRows, false)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
