// How fast a blocked thread wakes after SetEvent from another, and what a blocked wait costs.
//   median_us / p99_us: from SetEvent to the waiter running again
//   cpu_us: CPU time the waiting thread used while blocked for 5 s
//   allocs: heap allocations a turn of the main loop made with nothing to do
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "platform/coredll.h"
#include "platform/host/host.h"

namespace {
std::atomic<std::int64_t> g_allocations{0};
}  // namespace

// Every allocation of this program is counted, so a turn can show it allocates nothing. (GCC
// takes the replaced pair for a mismatch once it sees both bodies.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace std::chrono_literals;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void Summarise(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// A worker thread blocked in WaitForSingleObject (a condition variable).
void BM_WakeWorkerAfterSetEvent(benchmark::State& state) {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<std::int64_t> woke{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (;;) {
            WaitForSingleObject(go, INFINITE);
            woke = NowNs();
            if (stop)
                return;
            SetEvent(done);
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        std::this_thread::sleep_for(200us);  // the worker is blocked again by then
        const std::int64_t start = NowNs();
        SetEvent(go);
        WaitForSingleObject(done, INFINITE);
        const double us = static_cast<double>(woke.load() - start) / 1e3;
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    stop = true;
    SetEvent(go);
    worker.join();
    Summarise(state, samples);
    CloseHandle(go);
    CloseHandle(done);
}
BENCHMARK(BM_WakeWorkerAfterSetEvent)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The device's main thread blocked in MsgWaitForMultipleObjectsEx, that is inside the host.
void BM_WakeMainThreadAfterSetEvent(benchmark::State& state) {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<std::int64_t> setAt{0};
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (;;) {
            WaitForSingleObject(go, INFINITE);
            if (stop)
                return;
            std::this_thread::sleep_for(200us);  // the main thread is blocked by then
            setAt = NowNs();
            SetEvent(event);
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        SetEvent(go);
        if (MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0) {
            state.SkipWithError("wait failed");
            break;
        }
        const double us = static_cast<double>(NowNs() - setAt.load()) / 1e3;
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    stop = true;
    SetEvent(go);
    setter.join();
    Summarise(state, samples);
    CloseHandle(go);
    CloseHandle(event);
}
BENCHMARK(BM_WakeMainThreadAfterSetEvent)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BlockedFiveSeconds(benchmark::State& state, bool onMainThread) {
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (auto _ : state) {
        double cpu = 0;
        DWORD result = 0;
        auto wait = [&] {
            const double before = ThreadCpuUs();
            result = MsgWaitForMultipleObjectsEx(1, &never, 5000, QS_ALLINPUT, 0);
            cpu = ThreadCpuUs() - before;
        };
        if (onMainThread) {
            wait();
        } else {
            std::thread(wait).join();
        }
        if (result != WAIT_TIMEOUT)
            state.SkipWithError("the wait did not time out");
        state.counters["cpu_us"] = cpu;
        state.SetIterationTime(5.0);
    }
    CloseHandle(never);
}

void BM_MainThreadBlockedFiveSeconds(benchmark::State& state) {
    BlockedFiveSeconds(state, true);
}
void BM_WorkerBlockedFiveSeconds(benchmark::State& state) {
    BlockedFiveSeconds(state, false);
}
BENCHMARK(BM_MainThreadBlockedFiveSeconds)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerBlockedFiveSeconds)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A desktop with nothing to say: its wait returns at once, so a turn costs only the platform's
// own work and not the kernel's sleep.
class QuietHost : public host::Host {
  public:
    const char* Name() const override { return "quiet"; }
    bool OpenWindow(const host::WindowDescription&) override { return true; }
    void CloseWindow() override {}
    bool HasScreen() const override { return true; }
    void Present(host::FramePixels) override {}
    void WaitAndDispatch(std::chrono::milliseconds, host::EventSink&) override {}
    void Wake() override {}
    bool ShowMessageBox(const std::string&, const std::string&) override { return true; }
    void Raise() override {}
};

// One turn of the shell's main loop when its time-out passes with nothing to do: the wait on
// the frame thread's two handles, an empty drain of the queue.
void BM_IdleMainLoopTurn(benchmark::State& state) {
    auto previous = host::InstallHost(std::make_unique<QuietHost>());
    HANDLE handles[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr),
                         CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    MSG message;
    const std::int64_t before = g_allocations.load();
    for (auto _ : state) {
        if (MsgWaitForMultipleObjectsEx(2, handles, 0, QS_ALLINPUT, 0) != WAIT_TIMEOUT) {
            state.SkipWithError("the wait did not time out");
            break;
        }
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    CloseHandle(handles[0]);
    CloseHandle(handles[1]);
    host::InstallHost(std::move(previous));
}
BENCHMARK(BM_IdleMainLoopTurn)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
