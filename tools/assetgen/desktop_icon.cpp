#include "desktop_icon.h"

#include <algorithm>
#include <cmath>

namespace wavecycle::art {

namespace {

struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

// The window icon's design (art.cpp's DrawAppIcon): a light line near the top, dotted grid
// columns below it and the three cycles' curves, here measured in fractions of the size.
struct Curve {
    Colour colour;
    double period;  // in icon widths
    double phase;
};
constexpr Curve kCurves[] = {
    {{255, 0, 0}, 0.9, 0.0}, {{0, 255, 0}, 1.1, 0.3}, {{0, 0, 255}, 1.3, 0.62}};
constexpr Colour kTile{0, 0, 0};
constexpr Colour kLine{224, 224, 232};
constexpr Colour kDot{72, 76, 96};

double CurveAt(const Curve& k, double x, double s) {
    return s * 0.6 - s * 0.29 * std::sin(2.0 * M_PI * (x / s - k.phase) / k.period);
}

// Whether (x, y) lies in the square with rounded corners of radius r that fills size s.
bool InTile(double x, double y, double s, double r) {
    const double cx = std::clamp(x, r, s - r);
    const double cy = std::clamp(y, r, s - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

RgbaImage DrawDesktopIcon(int size) {
    const double s = size;
    // At least 3.5 pixels, so that even the 16-pixel icon's corner pixels stay clear.
    const double radius = std::max(s * 0.16, 3.5);
    // Whole pixels for the line and the dots, so that small sizes keep them crisp.
    const int lineY = static_cast<int>(std::lround(s * 0.19));
    const int lineThick = std::max(1, size / 48);
    const int dot = std::max(1, size / 48);
    const int step = std::max(size / 4, 4);
    const double curveWidth = std::max(1.2, s * 0.042);
    constexpr int kSamples = 8;

    RgbaImage image;
    image.width = size;
    image.height = size;
    image.pixels.assign(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The pixel's ground: tile, line or dot, all whole pixels.
            Colour ground = kTile;
            if (y >= lineY && y < lineY + lineThick) {
                ground = kLine;
            } else if (y > lineY + lineThick && (y - lineY - lineThick - 1) % (2 * dot) < dot &&
                       (x - step / 2 + step) % step < dot) {
                ground = kDot;
            }
            double r = 0;
            double g = 0;
            double b = 0;
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double px = x + (sx + 0.5) / kSamples;
                    const double py = y + (sy + 0.5) / kSamples;
                    if (!InTile(px, py, s, radius)) {
                        continue;
                    }
                    ++inside;
                    Colour c = ground;
                    for (const Curve& k : kCurves) {
                        const double slope =
                            (CurveAt(k, px + 0.01, s) - CurveAt(k, px - 0.01, s)) / 0.02;
                        const double dist =
                            std::fabs(py - CurveAt(k, px, s)) / std::sqrt(1 + slope * slope);
                        if (dist <= curveWidth / 2) {
                            c = k.colour;
                        }
                    }
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            uint8_t* out = &image.pixels[(static_cast<size_t>(y) * size + x) * 4];
            if (inside == 0) {
                continue;  // fully transparent, black underneath
            }
            out[0] = static_cast<uint8_t>(std::lround(r / inside));
            out[1] = static_cast<uint8_t>(std::lround(g / inside));
            out[2] = static_cast<uint8_t>(std::lround(b / inside));
            out[3] = static_cast<uint8_t>(std::lround(255.0 * inside / (kSamples * kSamples)));
        }
    }
    return image;
}

}  // namespace wavecycle::art
