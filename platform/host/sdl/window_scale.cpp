#include "platform/host/sdl/window_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/host/host.h"

namespace host {

int ParseScale(const char* value, std::string* error) {
    if (value == nullptr || *value == '\0') {
        return kFitScale;
    }
    // One digit and nothing else; leading zeros, signs and spaces are not a scale.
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

int FitScale(int usableWidth, int usableHeight) {
    // 64-bit: the height less the allowance must not wrap for a height near INT_MIN.
    const std::int64_t height = static_cast<std::int64_t>(usableHeight) - kTitleBarAllowance;
    const std::int64_t byWidth = usableWidth > 0 ? usableWidth / kScreenWidth : 0;
    const std::int64_t byHeight = height > 0 ? height / kScreenHeight : 0;
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min(byWidth, byHeight), kMinScale, kMaxScale));
}

}  // namespace host
