#include "platform/host/sdl/window_scale.h"

#include <algorithm>
#include <cstdint>

#include "platform/host/host.h"

namespace host {

int FitScale(int usableWidth, int usableHeight) {
    // 64-bit: the height less the allowance must not wrap for a height near INT_MIN.
    const std::int64_t height = static_cast<std::int64_t>(usableHeight) - kTitleBarAllowance;
    const std::int64_t byWidth = usableWidth > 0 ? usableWidth / kScreenWidth : 0;
    const std::int64_t byHeight = height > 0 ? height / kScreenHeight : 0;
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min(byWidth, byHeight), kMinScale, kMaxScale));
}

}  // namespace host
