// Writing the device's frame into the desktop window's surface, as the main thread does before
// each frame goes on screen: the whole picture (a window's first frame, an expose) and the
// rows a tap changes, at the window's scale factors. SDL's dummy video driver gives a window
// surface in memory, so no X server is measured.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>

#include "platform/host/sdl/framebuffer.h"

namespace {

// A frame of many colours, so that no row is one run.
host::Frame TestFrame() {
    host::Frame frame;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    }
    return frame;
}

class DummyWindow {
  public:
    explicit DummyWindow(int scale) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            m_window = SDL_CreateWindow("bench", 0, 0, host::kScreenWidth * scale,
                                        host::kScreenHeight * scale, 0);
        }
    }
    ~DummyWindow() {
        if (m_window != nullptr) {
            SDL_DestroyWindow(m_window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    DummyWindow(const DummyWindow&) = delete;
    DummyWindow& operator=(const DummyWindow&) = delete;
    SDL_Window* Get() const { return m_window; }

  private:
    SDL_Window* m_window = nullptr;
};

void BM_WriteWholeFrame(benchmark::State& state) {
    const DummyWindow window(static_cast<int>(state.range(0)));
    if (window.Get() == nullptr || !host::Framebuffer::CanDraw(window.Get())) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const host::Frame frame = TestFrame();
    host::Framebuffer framebuffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(framebuffer.WriteWhole(window.Get(), frame.pixels));
        framebuffer.Show(nullptr);  // forgets what was written; nothing goes on screen
    }
}
BENCHMARK(BM_WriteWholeFrame)->Arg(1)->Arg(2)->Arg(3);

// A tap on a person's toggle redraws the strips: some 120 rows.
void BM_WriteTappedRows(benchmark::State& state) {
    const DummyWindow window(static_cast<int>(state.range(0)));
    if (window.Get() == nullptr || !host::Framebuffer::CanDraw(window.Get())) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const host::Frame frame = TestFrame();
    host::Framebuffer framebuffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(framebuffer.WriteRows(window.Get(), frame.pixels, {180, 299}));
        framebuffer.Show(nullptr);
    }
}
BENCHMARK(BM_WriteTappedRows)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
