// The tests' X client itself: its answers must not depend on which error handler the process
// has at the moment, as an SDL host in the same process swaps it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "x_display.h"

// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>

namespace {

TEST(XClient, AGoneWindowIsAFalseAnswerUnderXlibsDefaultHandler) {
    if (!xtest::OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
    }
    std::string error;
    auto server = xtest::Xvfb::Start(&error);
    ASSERT_NE(server, nullptr) << error;
    xtest::Client client(server->Display());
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
TEST(XServer, AKilledServersNumberIsNotTheNextServers) {
    if (!xtest::OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
    }
    std::string error;
    auto killed = xtest::Xvfb::Start(&error);
    ASSERT_NE(killed, nullptr) << error;
    ASSERT_TRUE(killed->Stop(SIGKILL, std::chrono::seconds(10)));
    auto next = xtest::Xvfb::Start(&error);
    ASSERT_NE(next, nullptr) << error;
    EXPECT_NE(next->Display(), killed->Display());
    EXPECT_FALSE(xtest::Client(killed->Display()).Connected());
}

}  // namespace
