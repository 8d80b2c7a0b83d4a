// What an idle program costs in the desktop window: the host open under a private Xvfb, a frame
// thread presenting at 5 frames a second, the main thread in WaitAndDispatch, as the device
// runs. Reports the process's CPU share of a core, its resident memory and the X server's CPU
// share, with every frame the same ("identical") and with one row changing each frame.
// Targets: under 0.5% of a core and under 20 MB resident.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host/sdl/sdl_host.h"
#include "tests/platform/sdl/x_display.h"

namespace {

struct NullSink : host::EventSink {
    void OnPen(const host::PenEvent&) override {}
    void OnKey(const host::KeyEvent&) override {}
    void OnClose() override {}
};

// User plus system CPU time of a process, in seconds.
double CpuSeconds(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double StatusMb(const char* key) {
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
        }
    }
    return 0;
}

// One measurement of `seconds` seconds; state.range(0) is 1 when a row changes every frame.
void BM_IdleWindow(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    constexpr int seconds = 10;
    std::string error;
    auto server = xtest::Xvfb::Start(&error);
    if (!server) {
        state.SkipWithError(("no Xvfb: " + error).c_str());
        return;
    }
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");

    host::SdlHost sdl(2);
    if (!sdl.OpenWindow({"Wavecycle", {}})) {
        state.SkipWithError(("no window: " + sdl.LastError()).c_str());
        return;
    }
    host::Frame frame;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    }

    std::atomic<bool> stop{false};
    std::thread frames([&] {
        // The frame thread's timer: a frame every 200 ms.
        auto next = std::chrono::steady_clock::now();
        std::uint16_t tick = 0;
        while (!stop.load()) {
            if (changing) {
                ++tick;
                for (int x = 0; x < host::kScreenWidth; ++x) {
                    frame.pixels[static_cast<std::size_t>(100) * host::kScreenWidth + x] = tick;
                }
            }
            sdl.Present(frame);
            next += std::chrono::milliseconds(200);
            std::this_thread::sleep_until(next);
        }
    });

    NullSink sink;
    const auto run = [&](std::chrono::seconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            sdl.WaitAndDispatch(std::chrono::milliseconds(1000), sink);
        }
    };
    run(std::chrono::seconds(2));  // settle: first frames, lookup table, server side

    const std::string serverPid = std::to_string(server->Pid());
    double cpuPercent = 0;
    double serverPercent = 0;
    const auto stats0 = sdl.GetStats();
    for (auto _ : state) {
        const double cpu0 = CpuSeconds("self");
        const double serverCpu0 = CpuSeconds(serverPid);
        const auto wall0 = std::chrono::steady_clock::now();
        run(std::chrono::seconds(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.SetIterationTime(wall);
        cpuPercent = (CpuSeconds("self") - cpu0) / wall * 100.0;
        serverPercent = (CpuSeconds(serverPid) - serverCpu0) / wall * 100.0;
    }
    const auto stats = sdl.GetStats();
    stop.store(true);
    frames.join();
    sdl.CloseWindow();

    state.counters["cpu_percent"] = cpuPercent;
    state.counters["rss_mb"] = StatusMb("VmRSS:");
    state.counters["peak_rss_mb"] = StatusMb("VmHWM:");
    state.counters["xvfb_percent"] = serverPercent;
    state.counters["drawn"] = static_cast<double>(stats.framesDrawn - stats0.framesDrawn);
    state.counters["skipped"] = static_cast<double>(stats.framesSkipped - stats0.framesSkipped);
    state.SetLabel(changing ? "one row changing" : "identical frames");
}
BENCHMARK(BM_IdleWindow)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
