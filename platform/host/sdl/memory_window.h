// A window whose surface lies in memory (SDL's dummy video driver), so that the frame write
// can be measured without a display. No program links it; the benchmarks do.
#pragma once

#include <string>

struct SDL_Window;

namespace host {

class MemoryWindow {
  public:
    // 240 x 320 times scale. Get() is null when SDL could not make it, with the reason in Error().
    explicit MemoryWindow(int scale);
    ~MemoryWindow();
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;

    SDL_Window* Get() const { return m_window; }
    const std::string& Error() const { return m_error; }

  private:
    SDL_Window* m_window = nullptr;
    bool m_videoUp = false;
    std::string m_error;
};

}  // namespace host
