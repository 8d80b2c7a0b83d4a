// WAVECYCLE_HOST and WAVECYCLE_SCALE pick the host and its scale.
#include "platform/host/select/select.h"

#include <gtest/gtest.h>

#include "env_override.h"
#include "platform/host/sdl/sdl_host.h"

namespace {

// A null or empty value means the fitted scale without complaint. Anything else must be exactly
// one character from 1 to 8: "02" and "+2" are refused although their number is in range, and a
// refused value falls back to kFit.
TEST(HostSelection, ScaleTakesOneDigitFromOneToEightAndRefusesTheRest) {
    constexpr int kFit = host::kFitScale;
    struct Case {
        const char* value;
        int scale;
        // Kept apart from the scale because kFit alone cannot tell an unset value from a refused
        // one; only the error text does.
        bool refused;
    };
    const Case cases[] = {{nullptr, kFit, false}, {"", kFit, false},  {"1", 1, false},
                          {"3", 3, false},        {"8", 8, false},    {"0", kFit, true},
                          {"9", kFit, true},      {"-1", kFit, true}, {"02", kFit, true},
                          {"+2", kFit, true},     {"2x", kFit, true}, {"10", kFit, true},
                          {" 2", kFit, true}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(host::ParseScale(c.value, &error), c.scale) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(!error.empty(), c.refused) << (c.value ? c.value : "(unset)");
        if (c.refused) {
            EXPECT_NE(error.find("WAVECYCLE_SCALE"), std::string::npos) << error;
            EXPECT_NE(error.find("fits the screen"), std::string::npos) << error;
        }
    }
}

// Each row sets the three variables, creates a host and checks its name, its scale and what was
// reported. A bad value never costs the host: "SDL" is refused because of its case, yet the sdl
// backend comes up and still takes the scale 1 given with it.
TEST(HostSelection, PicksTheBackendAndScaleFromTheEnvironment) {
    struct Case {
        const char* host;
        const char* scale;
        const char* name;
        int sdlScale;           // for the sdl backend; kFit: fitted to the screen when opened
        const char* complaint;  // what stderr and *error must mention; empty: nothing
        // Last and defaulted, so that rows without a snapshot can leave it out.
        const char* snapshot = nullptr;
    };
    constexpr int kFit = host::kFitScale;
    const Case cases[] = {
        {nullptr, nullptr, "sdl", kFit, ""},
        {"", "", "sdl", kFit, ""},
        {"sdl", "3", "sdl", 3, ""},
        {"sdl", "8", "sdl", 8, ""},
        {"headless", "12", "headless", 0, ""},
        {"window", nullptr, "sdl", kFit, "WAVECYCLE_HOST=\"window\""},
        {"SDL", "1", "sdl", 1, "WAVECYCLE_HOST=\"SDL\""},
        {"sdl", "12", "sdl", kFit, "WAVECYCLE_SCALE=\"12\""},
        {nullptr, "0", "sdl", kFit, "WAVECYCLE_SCALE=\"0\""},
        // A picture only the headless host writes: with the window, said in a line.
        {nullptr, nullptr, "sdl", kFit, "WAVECYCLE_SNAPSHOT is written by WAVECYCLE_HOST=headless",
         "/nonexistent/shot.png"},
        {"sdl", "2", "sdl", 2, "WAVECYCLE_SNAPSHOT", "shot.png"},
        {"sdl", nullptr, "sdl", kFit, "", ""},
        {"headless", nullptr, "headless", 0, "", "/nonexistent/shot.png"},
    };
    for (const Case& c : cases) {
        xtest::EnvOverride env;
        env.Set("WAVECYCLE_HOST", c.host);
        env.Set("WAVECYCLE_SCALE", c.scale);
        env.Set("WAVECYCLE_SNAPSHOT", c.snapshot);
        std::string error;
        // Only the creation runs under capture, so the text compared below comes from that call
        // alone.
        testing::internal::CaptureStderr();
        std::unique_ptr<host::Host> selected = host::CreateHostFromEnvironment(&error);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        const std::string label =
            std::string(c.host ? c.host : "(unset)") + " / " + (c.scale ? c.scale : "(unset)");
        // Fatal, because the next line dereferences the host.
        ASSERT_NE(selected, nullptr) << label;
        EXPECT_STREQ(selected->Name(), c.name) << label;
        // The headless host fails this cast, so its sdlScale of 0 is never compared. Its row with
        // scale "12" shows that it does not complain about a scale the window would refuse.
        if (auto* sdl = dynamic_cast<host::SdlHost*>(selected.get())) {
            EXPECT_EQ(sdl->Scale(), c.sdlScale) << label;
        }
        const std::string complaint = c.complaint;
        // Silence is checked exactly, on both channels; a complaint has to appear in both, but
        // only as a part of the text.
        if (complaint.empty()) {
            EXPECT_EQ(error, "") << label;
            EXPECT_EQ(stderrText, "") << label;
        } else {
            EXPECT_NE(error.find(complaint), std::string::npos) << label << ": " << error;
            EXPECT_NE(stderrText.find(complaint), std::string::npos) << label << ": " << stderrText;
        }
    }
}

}  // namespace
