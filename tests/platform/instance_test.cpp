// Single instance between two real processes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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

    // The names in this device's folder that end so.
    std::vector<std::string> Names(const std::string& ending) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(ending))
                names.push_back(name);
        }
        return names;
    }

    HWND ShowWindowOfClass(const wchar_t* name) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = name;
        if (RegisterClassW(&wc) == 0)
            return nullptr;
        return CreateWindowExW(0, name, name, WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                               nullptr);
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
    EXPECT_TRUE(Names(".sock").empty());
}

// A killed holder leaves its lock file and socket behind: nobody answers there, and the next
// process to show a window of the class takes both over.
TEST_F(InstanceTest, WhatADeadHolderLeftIsTakenOver) {
    ChildProcess helper = StartHelper("Stale", "Stale");
    ASSERT_EQ(helper.ReadLine(), "READY");
    ASSERT_EQ(Names(".sock").size(), 1u);
    kill(helper.Pid(), SIGKILL);
    EXPECT_EQ(helper.Wait(), -1);
    ASSERT_EQ(Names(".sock").size(), 1u);  // a killed process cleans nothing up
    EXPECT_EQ(FindWindowW(L"Stale", L"Stale"), nullptr);
    ASSERT_NE(ShowWindowOfClass(L"Stale"), nullptr);
    const auto locks = Names(".lock");
    ASSERT_EQ(locks.size(), 1u);
    std::ifstream lock(Folder() + "/" + locks[0]);
    int holder = 0;
    lock >> holder;
    EXPECT_EQ(holder, getpid());
}

// Another user's (or a careless) folder at the runtime folder's name does not switch the check
// off: both processes meet in the cache folder instead.
TEST_F(InstanceTest, AFolderOthersMayEnterIsLeftAndTheCacheFolderServes) {
    const std::string base = m_runtime + "/wavecycle";
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);  // whatever the umask made of it
    const std::string cache = m_runtime + "-cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ChildProcess helper = StartHelper("Open", "Open");
    ASSERT_EQ(helper.ReadLine(), "READY");
    HWND found = FindWindowW(L"Open", L"Open");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_NE(found, nullptr);
    struct stat info{};
    ASSERT_EQ(stat(base.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);  // left as it was, not taken over
    EXPECT_FALSE(std::filesystem::exists(Folder()));
    EXPECT_TRUE(std::filesystem::exists(cache + "/wavecycle/runtime/device-" +
                                        platform::testing::DeviceNamespace()));
    kill(helper.Pid(), SIGTERM);
    helper.Wait();
    std::filesystem::remove_all(cache);
}

TEST_F(InstanceTest, DevicesDoNotSeeEachOther) {
    ChildProcess helper(WAVECYCLE_INSTANCE_HELPER, {"someone-else", "Elsewhere", "Elsewhere"});
    ASSERT_EQ(helper.ReadLine(), "READY");
    EXPECT_EQ(FindWindowW(L"Elsewhere", L"Elsewhere"), nullptr);
    // A look-up takes nothing; a window shown takes its class: a lock and a socket.
    EXPECT_TRUE(Names("").empty());
    ASSERT_NE(ShowWindowOfClass(L"Mine"), nullptr);
    EXPECT_EQ(Names(".lock").size(), 1u);
    EXPECT_EQ(Names(".sock").size(), 1u);
    EXPECT_EQ(Names("").size(), 2u);
}

}  // namespace
}  // namespace platform_test
