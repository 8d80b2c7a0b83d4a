/*
 * Builds the host the environment asks for. The headless choice returns early, before the scale is
 * looked at; every other name ends in the SDL window. On that path each complaint is printed to
 * stderr as it is found and also gathered in one string, which is handed to the caller at the end.
 */
#include "platform/host/select/select.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/headless/headless_host.h"
#include "platform/host/sdl/sdl_host.h"

namespace host {

int ParseScale(const char* value, std::string* error) {
    if (value == nullptr || *value == '\0') {
        return kFitScale;
    }
    // The length test keeps "10" from being read as 1. For "8" the character lies at the upper
    // bound, '0' + 8, and the subtraction gives 8.
    if (std::strlen(value) == 1 && value[0] >= '0' + kMinScale && value[0] <= '0' + kMaxScale) {
        return value[0] - '0';
    }
    if (error != nullptr) {
        *error = "WAVECYCLE_SCALE=\"" + std::string(value) + "\" is not a whole number from " +
                 std::to_string(kMinScale) + " to " + std::to_string(kMaxScale) +
                 "; using the largest that fits the screen.";
    }
    return kFitScale;
}

// A backend name it does not know is a mistake in the user's environment, not a reason to go
// without a window: say so on stderr, and in *error, and open the default.
std::unique_ptr<Host> CreateHostFromEnvironment(std::string* error) {
    const char* name = std::getenv("WAVECYCLE_HOST");
    // An unset variable becomes an empty name, so unset and empty both mean the default without a
    // complaint.
    const std::string backend = name != nullptr ? name : "";
    if (backend == "headless") {
        const char* snapshot = std::getenv("WAVECYCLE_SNAPSHOT");
        return CreateHeadlessHost(snapshot != nullptr ? snapshot : "");
    }
    std::string messages;
    if (!backend.empty() && backend != "sdl") {
        messages =
            "WAVECYCLE_HOST=\"" + backend + "\" is not a host (use sdl or headless); using sdl.";
        std::fprintf(stderr, "wavecycle: %s\n", messages.c_str());
    }
    if (const char* snapshot = std::getenv("WAVECYCLE_SNAPSHOT");
        snapshot != nullptr && *snapshot != '\0') {
        const std::string ignored =
            "WAVECYCLE_SNAPSHOT is written by WAVECYCLE_HOST=headless alone; the window writes "
            "no picture.";
        std::fprintf(stderr, "wavecycle: %s\n", ignored.c_str());
        // The line break goes between messages only, so a single one stands without a blank line
        // before it.
        messages += (messages.empty() ? "" : "\n") + ignored;
    }
    std::string scaleError;
    // The result is usable even when scaleError is filled, since a bad value yields kFitScale.
    const int scale = ParseScale(std::getenv("WAVECYCLE_SCALE"), &scaleError);
    if (!scaleError.empty()) {
        std::fprintf(stderr, "wavecycle: %s\n", scaleError.c_str());
        messages += (messages.empty() ? "" : "\n") + scaleError;
    }
    // Assigned even when there is nothing to report, which clears whatever text the caller's
    // string held.
    if (error != nullptr) {
        *error = messages;
    }
    return std::make_unique<SdlHost>(scale, /*wholeRun=*/true);
}

}  // namespace host
