/*
 * Turns a window snapshot back into device pixels, so tests can compare colours at 240 x 320
 * coordinates whatever the window's size. The placement is worked out once, from the snapshot's
 * size, when a picture is built. At maps a device pixel through it to a single window pixel, and
 * the area methods read through At, so its rule for unreadable pixels reaches them too.
 */
#include "picture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace e2e {

Placement Placement::For(int windowWidth, int windowHeight) {
    Placement place;
    // Integer division keeps whole blocks: 600 x 700 gives min(2, 2) = 2, then bars of 60 at the
    // left and 30 at the top.
    place.factor = std::min(windowWidth / kDeviceWidth, windowHeight / kDeviceHeight);
    if (place.factor < 1) {
        place.factor = 0;
        return place;
    }
    place.left = (windowWidth - kDeviceWidth * place.factor) / 2;
    place.top = (windowHeight - kDeviceHeight * place.factor) / 2;
    return place;
}

// m_shot is declared before m_place, so the size is read from the snapshot already moved in.
Picture::Picture(xtest::Snapshot shot)
    : m_shot(std::move(shot)), m_place(Placement::For(m_shot.width, m_shot.height)) {}

std::uint16_t Picture::At(int x, int y) const {
    // 0 is also black: an invalid picture matches black everywhere, and two invalid ones compare
    // as the same.
    if (!Valid() || x < 0 || y < 0 || x >= kDeviceWidth || y >= kDeviceHeight) {
        return 0;
    }
    const std::uint32_t rgb = m_shot.At(m_place.WindowX(x), m_place.WindowY(y));
    const std::uint32_t r = (rgb >> 16) & 0xFF;
    const std::uint32_t g = (rgb >> 8) & 0xFF;
    const std::uint32_t b = rgb & 0xFF;
    // 0xFF8040 becomes 31, 32 and 8, packed as 0xFC08.
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

double Picture::Share(const Area& area, std::uint16_t color) const {
    int total = 0;
    int matching = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            ++total;
            matching += At(x, y) == color ? 1 : 0;
        }
    }
    // An empty area gives 0 instead of dividing by zero.
    return total > 0 ? static_cast<double>(matching) / total : 0.0;
}

bool Picture::SameIn(const Picture& other, const Area& area) const {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (At(x, y) != other.At(x, y)) {
                return false;
            }
        }
    }
    return true;
}

std::string Picture::Describe(const Area& area) const {
    if (!Valid()) {
        return "no picture (window " + std::to_string(m_shot.width) + " x " +
               std::to_string(m_shot.height) + ")";
    }
    std::map<std::uint16_t, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            ++counts[At(x, y)];
        }
    }
    std::vector<std::pair<int, std::uint16_t>> sorted;
    for (const auto& [color, count] : counts) {
        sorted.emplace_back(count, color);
    }
    // Reverse iterators put the largest count first; equal counts go by the higher colour value.
    std::sort(sorted.rbegin(), sorted.rend());
    std::string text = "colours in (" + std::to_string(area.left) + "," + std::to_string(area.top) +
                       ")-(" + std::to_string(area.right) + "," + std::to_string(area.bottom) +
                       "):";
    for (std::size_t i = 0; i < sorted.size() && i < 5; ++i) {
        char item[32];
        std::snprintf(item, sizeof item, " 0x%04X x%d", sorted[i].second, sorted[i].first);
        text += item;
    }
    return text;
}

}  // namespace e2e
