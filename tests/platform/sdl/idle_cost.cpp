// What an idle program costs in the desktop window: the host open under a private Xvfb, a frame
// thread presenting at 5 frames a second, the main thread in WaitAndDispatch, as the device
// runs. Prints the process's CPU share, its resident memory and the server's CPU share.
//
//   sdl_idle_cost [--seconds N] [--changing] [--check]
//
// --changing alters one row every frame (otherwise every frame is the same), --check exits 1
// when the process is over the targets: 0.5% of a core, 20 MB resident.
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
#include "x_display.h"

namespace {

constexpr double kMaxCpuPercent = 0.5;
constexpr double kMaxResidentMb = 20.0;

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

}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    bool changing = false;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--changing") == 0) {
            changing = true;
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--changing] [--check]\n", argv[0]);
            return 2;
        }
    }
    std::string error;
    auto server = xtest::Xvfb::Start(&error);
    if (!server) {
        std::fprintf(stderr, "sdl_idle_cost: %s\n", error.c_str());
        return 2;
    }
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");

    host::SdlHost sdl(2);
    if (!sdl.OpenWindow({"Wavecycle", {}})) {
        std::fprintf(stderr, "sdl_idle_cost: no window: %s\n", sdl.LastError().c_str());
        return 2;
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
    const double cpu0 = CpuSeconds("self");
    const double serverCpu0 = CpuSeconds(serverPid);
    const auto wall0 = std::chrono::steady_clock::now();
    const auto stats0 = sdl.GetStats();
    run(std::chrono::seconds(seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpuPercent = (CpuSeconds("self") - cpu0) / wall * 100.0;
    const double serverPercent = (CpuSeconds(serverPid) - serverCpu0) / wall * 100.0;
    const auto stats = sdl.GetStats();
    stop.store(true);
    frames.join();

    const double resident = StatusMb("VmRSS:");
    std::printf(
        "%d s at 5 fps, %s frames: process %.3f%% of a core, %.1f MB resident (peak %.1f MB); "
        "Xvfb %.3f%%; frames drawn %llu, skipped %llu\n",
        seconds, changing ? "changing" : "identical", cpuPercent, resident, StatusMb("VmHWM:"),
        serverPercent, static_cast<unsigned long long>(stats.framesDrawn - stats0.framesDrawn),
        static_cast<unsigned long long>(stats.framesSkipped - stats0.framesSkipped));
    sdl.CloseWindow();
    if (check && (cpuPercent > kMaxCpuPercent || resident > kMaxResidentMb)) {
        std::fprintf(stderr, "over the targets: %.1f%% of a core, %.0f MB\n", kMaxCpuPercent,
                     kMaxResidentMb);
        return 1;
    }
    return 0;
}
