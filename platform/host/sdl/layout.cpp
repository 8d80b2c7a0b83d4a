/*
 * Fits the 240 x 320 picture into a window by whole factors and maps clicks back. MapToDevice
 * takes its layout from FitLayout, as Framebuffer::Write does, so a click lands on the device
 * pixel drawn under it. No state is kept between calls.
 */
#include "platform/host/sdl/layout.h"

#include <algorithm>
#include <cstdint>

#include "platform/host/host.h"

namespace host {

int FitScale(int usableWidth, int usableHeight) {
    // 64-bit: the height less the allowance must not wrap for a height near INT_MIN.
    const std::int64_t height = static_cast<std::int64_t>(usableHeight) - kTitleBarAllowance;
    const std::int64_t byWidth = usableWidth > 0 ? usableWidth / kScreenWidth : 0;
    const std::int64_t byHeight = height > 0 ? height / kScreenHeight : 0;
    // A 1920 x 1080 area gives min(1920 / 240, 1016 / 320) = min(8, 3) = 3.
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min(byWidth, byHeight), kMinScale, kMaxScale));
}

Layout FitLayout(int width, int height) {
    Layout layout;
    // Never 0, since MapToDevice divides by it; unlike FitScale, kMaxScale does not cap it.
    layout.factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    // 64-bit: a surface narrower than the picture leaves a negative margin that must not wrap.
    const std::int64_t spareWidth =
        static_cast<std::int64_t>(width) - static_cast<std::int64_t>(kScreenWidth) * layout.factor;
    const std::int64_t spareHeight = static_cast<std::int64_t>(height) -
                                     static_cast<std::int64_t>(kScreenHeight) * layout.factor;
    // A 500 x 700 surface gets factor 2, left 10 and top 30.
    layout.left = static_cast<int>(spareWidth / 2);
    layout.top = static_cast<int>(spareHeight / 2);
    return layout;
}

DevicePoint MapToDevice(int windowX, int windowY, int windowWidth, int windowHeight, int pixelWidth,
                        int pixelHeight) {
    std::int64_t px = windowX;
    std::int64_t py = windowY;
    if (windowWidth > 0 && windowHeight > 0 &&
        (windowWidth != pixelWidth || windowHeight != pixelHeight)) {
        // Multiplying before dividing keeps the precision of fractional pixel ratios.
        px = px * pixelWidth / windowWidth;
        py = py * pixelHeight / windowHeight;
    }
    const Layout layout = FitLayout(pixelWidth, pixelHeight);
    const std::int64_t dx = px - layout.left;
    const std::int64_t dy = py - layout.top;
    const std::int64_t width = static_cast<std::int64_t>(kScreenWidth) * layout.factor;
    const std::int64_t height = static_cast<std::int64_t>(kScreenHeight) * layout.factor;
    DevicePoint point;
    point.inside = dx >= 0 && dy >= 0 && dx < width && dy < height;
    // Clamped before the division: at factor 2, dx 500 becomes 479 and so column 239.
    point.x = static_cast<int>(std::clamp<std::int64_t>(dx, 0, width - 1) / layout.factor);
    point.y = static_cast<int>(std::clamp<std::int64_t>(dy, 0, height - 1) / layout.factor);
    return point;
}

}  // namespace host
