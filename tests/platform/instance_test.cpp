// Single instance between two real processes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "child_process.h"
#include "device_fixture.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;

// Each test gets a runtime folder of its own, which the helper inherits.
class InstanceTest : public DeviceTest {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wavecycle-runtime-XXXXXX";
        m_runtime = mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        DeviceTest::SetUp();
    }
    void TearDown() override {
        DeviceTest::TearDown();
        std::filesystem::remove_all(m_runtime);
        if (m_oldRuntime) {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::string Folder() const {
        return m_runtime + "/wavecycle/device-" + platform::testing::DeviceNamespace();
    }

    ChildProcess StartHelper(const std::string& className, const std::string& title) {
        return ChildProcess(WAVECYCLE_INSTANCE_HELPER,
                            {platform::testing::DeviceNamespace(), className, title});
    }

    std::string m_runtime;
    std::optional<std::string> m_oldRuntime;
};

TEST_F(InstanceTest, SecondProcessFindsAndRaisesTheFirstOnesWindow) {
    ChildProcess helper = StartHelper("Wavecycle WndCls", "Wavecycle");
    ASSERT_EQ(helper.ReadLine(), "READY");
    EXPECT_EQ(FindWindowW(L"Wavecycle WndCls", L"Other"), nullptr);
    HWND found = FindWindowW(L"Wavecycle WndCls", L"Wavecycle");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(V(found) & 3, 0u);
    EXPECT_TRUE(IsWindow(found));
    EXPECT_EQ(FindWindowW(L"wavecycle wndcls", L"Wavecycle"), found);  // the same stand-in handle
    EXPECT_FALSE(m_host->WindowOpen());                                // nothing of ours was shown
    ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(V(found) | 1)));
    EXPECT_EQ(helper.ReadLine(), "RAISED activated=1 iconic=0 raises=1 foreground=1");
    EXPECT_EQ(helper.Wait(), 0);
    // Once it has gone, its window is not found and its socket is gone.
    EXPECT_EQ(FindWindowW(L"Wavecycle WndCls", L"Wavecycle"), nullptr);
    EXPECT_FALSE(SetForegroundWindow(found));
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/" + std::to_string(helper.Pid()) + ".sock"));
}

TEST_F(InstanceTest, WhatADeadProcessLeftIsIgnoredAndRemoved) {
    ChildProcess helper = StartHelper("Stale", "Stale");
    ASSERT_EQ(helper.ReadLine(), "READY");
    const std::string socket = Folder() + "/" + std::to_string(helper.Pid()) + ".sock";
    ASSERT_TRUE(std::filesystem::exists(socket));
    kill(helper.Pid(), SIGKILL);
    EXPECT_EQ(helper.Wait(), -1);
    EXPECT_TRUE(std::filesystem::exists(socket));  // a killed process cleans nothing up
    EXPECT_EQ(FindWindowW(L"Stale", L"Stale"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// A process between binding its socket and listening on it is alive: a look-up then neither
// takes its socket for a dead one's nor removes it, and finds it once it listens.
TEST_F(InstanceTest, SocketNotYetListeningIsKeptAndFoundOnceItListens) {
    ChildProcess helper(WAVECYCLE_INSTANCE_HELPER,
                        {platform::testing::DeviceNamespace(), "Early", "Early", "bound"});
    ASSERT_EQ(helper.ReadLine(), "BOUND");
    const std::string socket = Folder() + "/" + std::to_string(helper.Pid()) + ".sock";
    ASSERT_TRUE(std::filesystem::exists(socket));
    EXPECT_EQ(FindWindowW(L"Early", L"Early"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(socket)) << "a live process's socket was removed";

    ASSERT_EQ(kill(helper.Pid(), SIGUSR1), 0);
    ASSERT_EQ(helper.ReadLine(), "READY");
    HWND found = FindWindowW(L"Early", L"Early");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(SetForegroundWindow(found));
    EXPECT_EQ(helper.ReadLine(), "RAISED activated=1 iconic=0 raises=1 foreground=1");
    EXPECT_EQ(helper.Wait(), 0);
}

TEST_F(InstanceTest, FoldersOthersMayEnterAreNotUsed) {
    const std::string base = m_runtime + "/wavecycle";
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);  // whatever the umask made of it
    ChildProcess helper = StartHelper("Open", "Open");
    ASSERT_EQ(helper.ReadLine(), "READY");
    EXPECT_EQ(FindWindowW(L"Open", L"Open"), nullptr);
    struct stat info{};
    ASSERT_EQ(stat(base.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);  // left as it was, not taken over
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(InstanceTest, DevicesDoNotSeeEachOther) {
    ChildProcess helper(WAVECYCLE_INSTANCE_HELPER, {"someone-else", "Elsewhere", "Elsewhere"});
    ASSERT_EQ(helper.ReadLine(), "READY");
    EXPECT_EQ(FindWindowW(L"Elsewhere", L"Elsewhere"), nullptr);
    // Nobody listens in this process's own device: its folder holds only the start lock that
    // the look-up took and keeps until this process shows a window of its own.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("start-") && names[0].ends_with(".lock")) << names[0];
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"Mine";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND mine = CreateWindowExW(0, L"Mine", L"Mine", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_TRUE(entry.path().filename().string().ends_with(".sock")) << entry.path();
}

}  // namespace
}  // namespace platform_test
