// The tests' own X server and client: a client's answers must not depend on which error handler
// the process has at the moment (an SDL host in the same process swaps it), and a stopped
// server's display number must not pass to the next test's server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>

#include "x_display.h"

// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>

namespace {

class XHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xtest::OnPath("Xvfb")) {
            GTEST_SKIP()
                << "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
        }
        std::string error;
        m_server = xtest::Xvfb::Start(&error);
        ASSERT_NE(m_server, nullptr) << error;
    }
    std::unique_ptr<xtest::Xvfb> m_server;
};

TEST_F(XHelpers, AGoneWindowIsAFalseAnswerUnderXlibsDefaultHandler) {
    xtest::Client client(m_server->Display());
    ASSERT_TRUE(client.Connected());
    // What SDL leaves behind at its end: Xlib's default, which exits on any error.
    XSetErrorHandler(nullptr);
    constexpr unsigned long kNoSuchWindow = 0x1fffffe;
    EXPECT_FALSE(client.Exists(kNoSuchWindow));
    int width = 0;
    int height = 0;
    EXPECT_FALSE(client.Size(kNoSuchWindow, &width, &height));
    EXPECT_EQ(client.Title(kNoSuchWindow), "");
}

// A program started just before its server was killed connects after: it must find nobody at
// that number, not the server another test started meanwhile.
TEST_F(XHelpers, AKilledServersNumberIsNotTheNextServers) {
    ASSERT_TRUE(m_server->Stop(SIGKILL, std::chrono::seconds(10)));
    std::string error;
    auto next = xtest::Xvfb::Start(&error);
    ASSERT_NE(next, nullptr) << error;
    EXPECT_NE(next->Display(), m_server->Display());
    EXPECT_FALSE(xtest::Client(m_server->Display()).Connected());
}

}  // namespace
