#include "art.h"

#include <algorithm>
#include <cmath>

namespace wavecycle::art {
namespace {

// One palette for everything: black chart, curve colours exact in RGB 565 (255 keeps its top
// five or six bits whether a converter truncates or rounds), a cool grey-blue frame, dark red
// and dark blue picker bands, yellow picker text and light lavender tool buttons.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kAxisGrey{200, 200, 200};
constexpr Rgb kBand{16, 20, 32};
constexpr Rgb kBandLine{56, 60, 80};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

constexpr Rgb kLavender{192, 192, 255};
constexpr Rgb kLavenderLight{232, 232, 255};
constexpr Rgb kLavenderDark{120, 120, 184};
constexpr Rgb kIconInk{24, 24, 96};
constexpr Rgb kExitInk{192, 0, 0};

constexpr Rgb kFrameOutline{16, 16, 32};
constexpr Rgb kFrameLight{224, 228, 240};
constexpr Rgb kFrame{160, 168, 192};
constexpr Rgb kFrameShadow{88, 96, 120};
constexpr Rgb kDarkRed{120, 0, 16};
constexpr Rgb kDarkRedLight{168, 48, 64};
constexpr Rgb kDarkRedShadow{64, 0, 8};
constexpr Rgb kDarkBlue{0, 16, 88};
constexpr Rgb kHeaderText{216, 224, 255};
constexpr Rgb kSundayText{255, 160, 160};
constexpr Rgb kUnderline{104, 128, 216};
constexpr Rgb kButtonFace{216, 216, 228};
constexpr Rgb kButtonLight{255, 255, 255};
constexpr Rgb kButtonShadow{128, 128, 148};
constexpr Rgb kButtonText{32, 16, 48};
constexpr Rgb kArrowInk{120, 0, 16};
constexpr Rgb kYellow{255, 224, 32};
constexpr Rgb kRing{255, 56, 56};

// Strip cells: the small strip's glyphs sit with caps on rows 3 to 10, the large one's digits
// on rows 4 to 13, leaving room below for descenders.
constexpr int kSmallBaseline = 11;
constexpr int kLargeBaseline = 14;

// A raised button: dark outline, white and grey bevel, light face.
void DrawButton(Canvas& c, int left, int top, int right, int bottom) {
    c.Fill(left, top, right, bottom, kFrameOutline);
    c.Fill(left + 1, top + 1, right - 1, bottom - 1, kButtonFace);
    c.Bevel(left + 1, top + 1, right - 1, bottom - 1, kButtonLight, kButtonShadow);
}

// A solid triangle pointing left (tip at x) or right (tip at x), rows cy - h to cy + h.
void DrawArrow(Canvas& c, int tipX, int cy, int h, bool left, Rgb colour) {
    for (int k = 0; k <= h; ++k) {
        const int x = left ? tipX + k : tipX - k;
        c.VLine(x, cy - k, cy + k, colour);
    }
}

void DrawIconTile(Canvas& c, int x0) {
    c.Fill(x0, 0, x0 + 11, 11, kLavender);
    c.Bevel(x0, 0, x0 + 11, 11, kLavenderLight, kLavenderDark);
}

void DrawExitArt(Canvas& c, int x0, int y0) {
    // A cross of two-pixel diagonals, mirror-symmetric left to right.
    for (int i = 2; i <= 8; ++i) {
        c.Set(x0 + i, y0 + i, kExitInk);
        c.Set(x0 + 10 - i, y0 + i, kExitInk);
    }
    for (int i = 2; i <= 7; ++i) {
        c.Set(x0 + i + 1, y0 + i, kExitInk);
        c.Set(x0 + 9 - i, y0 + i, kExitInk);
    }
}

void DrawExitIcon(Canvas& c, int x0, int y0) {
    c.Fill(x0, y0, x0 + 11, y0 + 11, kLavender);
    c.Bevel(x0, y0, x0 + 11, y0 + 11, kLavenderLight, kLavenderDark);
    DrawExitArt(c, x0, y0);
}

int Centred(int centre, int width) {
    return centre - width / 2;
}

}  // namespace

bool Fonts::Open(const std::string& fontDir, std::string& why) {
    const std::string sans = fontDir + "/DejaVuSans.ttf";
    const std::string bold = fontDir + "/DejaVuSans-Bold.ttf";
    return text.Open(sans, 11, why) && large.Open(bold, 14, why) && button.Open(bold, 11, why);
}

bool DrawSmallStrip(const Fonts& fonts, Canvas& strip, std::string& why) {
    StripStyle style;
    style.width = kSmallStripWidth;
    style.height = kSmallStripHeight;
    style.baseline = kSmallBaseline;
    style.spacing = 1;
    style.spaceWidth = 3;
    style.ink = kWhite;
    style.key = kKey;
    return BuildStrip(fonts.text, style, strip, why);
}

bool DrawLargeStrip(const Fonts& fonts, Canvas& strip, std::string& why) {
    StripStyle style;
    style.width = kLargeStripWidth;
    style.height = kLargeStripHeight;
    style.baseline = kLargeBaseline;
    style.spacing = 1;
    style.spaceWidth = 4;
    style.tabularDigits = true;
    style.ink = kYellow;
    style.key = kKey;
    return BuildStrip(fonts.large, style, strip, why);
}

Canvas DrawIcons() {
    Canvas c(kIconsWidth, kIconsHeight, kLavender);
    for (int x0 : {0, 11}) {
        DrawIconTile(c, x0);
        c.HLine(x0 + 2, x0 + 8, 5, kIconInk);
    }
    c.VLine(11 + 5, 2, 8, kIconInk);
    DrawExitIcon(c, 22, 0);
    return c;
}

Canvas DrawBackground() {
    Canvas c(kScreenWidth, kScreenHeight, kBlack);
    c.Fill(0, 300, kScreenWidth, kScreenHeight, kBand);
    c.HLine(0, kScreenWidth - 1, 300, kBandLine);

    // Day axis: odd days, centred under the middle of their seven-pixel column.
    for (int d = 1; d <= 31; d += 2) {
        const std::string label = std::to_string(d);
        DrawTinyDigits(c, Centred(7 * d + 11, TinyDigitsWidth(label)), 301, label, kAxisGrey);
    }

    DrawExitIcon(c, 4, 305);

    struct Legend {
        int barX;
        Rgb colour;
        const char* word;
    };
    for (const Legend& l :
         {Legend{25, kRed, "PHYS"}, Legend{85, kBlue, "EMOT"}, Legend{145, kGreen, "MENT"}}) {
        c.Fill(l.barX, 308, l.barX + 3, 318, l.colour);
        DrawSmallCaps(c, l.barX + 10, 309, l.word, kWhite);
    }
    return c;
}

namespace {

// Whether pixel (x, y) lies in the rectangle (l, t)-(r, b), all inclusive, with corners
// rounded to the given radius.
bool InRoundRect(int x, int y, int l, int t, int r, int b, int radius) {
    if (x < l || x > r || y < t || y > b) {
        return false;
    }
    const int cx = std::clamp(x, l + radius, r - radius);
    const int cy = std::clamp(y, t + radius, b - radius);
    const int dx = x - cx;
    const int dy = y - cy;
    return 4 * (dx * dx + dy * dy) <= (2 * radius + 1) * (2 * radius + 1) - 4 * radius;
}

// Fits the marker's ring around every day number as the program draws it: centred at marker
// x + 14 with its line's top two rows above the marker.
void DrawMarker(Canvas& c, int x0, const Canvas& largeStrip) {
    constexpr int kW = 25;
    constexpr int kH = 14;
    StripFont font(largeStrip, kKey);
    Canvas probe(kW, kH + 8, kKey);
    for (int day = 1; day <= 31; ++day) {
        font.Draw(probe, 14, 0, std::to_string(day), StripFont::Align::Centre);
    }
    int left = kW;
    int right = -1;
    int top = kH + 8;
    int bottom = -1;
    for (int y = 0; y < probe.Height(); ++y) {
        for (int x = 0; x < kW; ++x) {
            if (!(probe.Get(x, y) == kKey)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y - 2);
                bottom = std::max(bottom, y - 2);
            }
        }
    }
    // One pixel of air around the digits, then a rounded ring, two pixels thick where the
    // marker has room for it.
    const int il = std::max(left - 1, 1);
    const int ir = std::min(right + 1, kW - 2);
    const int it = std::max(top - 1, 1);
    const int ib = std::min(bottom + 1, kH - 2);
    const int ol = std::max(il - 2, 0);
    const int orr = std::min(ir + 2, kW - 1);
    const int ot = std::max(it - 2, 0);
    const int ob = std::min(ib + 2, kH - 1);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (InRoundRect(x, y, ol, ot, orr, ob, 4) && !InRoundRect(x, y, il, it, ir, ib, 2)) {
                c.Set(x0 + x, y, kRing);
            }
        }
    }
}

}  // namespace

Canvas DrawPicker(const Fonts& fonts, const Canvas& largeStrip) {
    Canvas c(kPickerWidth, kPickerHeight, kKey);
    const int w = kPanelWidth;
    const int h = kPickerHeight;

    // Frame, 7 pixels: outline, bevel light, face, bevel shadow, inner outline.
    c.Fill(0, 0, w, h, kFrameOutline);
    c.Fill(1, 1, w - 1, h - 1, kFrame);
    c.Bevel(1, 1, w - 1, h - 1, kFrameLight, kFrameShadow);
    c.Fill(6, 6, w - 6, 201, kFrameOutline);
    c.Fill(6, 205, w - 6, 234, kFrameOutline);
    c.HLine(6, w - 7, 201, kFrameShadow);
    c.HLine(6, w - 7, 204, kFrameLight);

    // Top band with the month and year arrows.
    c.Fill(7, 7, w - 7, 37, kDarkRed);
    c.HLine(7, w - 8, 7, kDarkRedLight);
    struct ArrowButton {
        int left, top, right, bottom;
        bool pointsLeft;
    };
    for (const ArrowButton& b :
         {ArrowButton{12, 13, 24, 28, true}, ArrowButton{125, 13, 136, 28, false},
          ArrowButton{140, 13, 152, 28, true}, ArrowButton{196, 13, 207, 28, false}}) {
        DrawButton(c, b.left, b.top, b.right, b.bottom);
        const int cy = (b.top + b.bottom - 1) / 2;
        const int mid = (b.left + b.right - 1) / 2;
        DrawArrow(c, b.pointsLeft ? mid - 2 : mid + 2, cy, 4, b.pointsLeft, kArrowInk);
    }

    // Weekday header over the empty day area.
    c.Fill(7, 37, w - 7, 201, kDarkBlue);
    constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int col = 0; col < 7; ++col) {
        const std::string_view name = kDays[col];
        const int x = Centred(20 + 30 * col, fonts.text.TextWidth(name));
        fonts.text.Draw(c, x, 48, name, col == 0 ? kSundayText : kHeaderText);
    }
    c.HLine(9, w - 10, 51, kUnderline);

    // Bottom band with NOW and OK.
    c.Fill(7, 206, w - 7, 233, kDarkRed);
    c.HLine(7, w - 8, 206, kDarkRedLight);
    c.HLine(7, w - 8, 232, kDarkRedShadow);
    struct Labelled {
        int left, top, right, bottom;
        std::string_view label;
    };
    for (const Labelled& b :
         {Labelled{10, 209, 57, 232, "NOW"}, Labelled{162, 209, 209, 232, "OK"}}) {
        DrawButton(c, b.left, b.top, b.right, b.bottom);
        const int width = fonts.button.TextWidth(b.label);
        fonts.button.Draw(c, Centred((b.left + b.right) / 2, width), b.top + 16, b.label,
                          kButtonText);
    }

    DrawMarker(c, kPanelWidth, largeStrip);
    return c;
}

Canvas DrawAppIcon(int size, bool smooth) {
    Canvas c(size, size, kBlack);
    const double s = size;
    const int lineY = static_cast<int>(std::lround(s * 0.19));
    // Dotted grid columns, dots on every other row.
    const int step = std::max(size / 4, 4);
    for (int x = step / 2; x < size; x += step) {
        for (int y = lineY + 2; y < size; y += 2) {
            c.Set(x, y, Rgb{72, 76, 96});
        }
    }
    c.HLine(0, size - 1, lineY, Rgb{224, 224, 232});

    struct Curve {
        Rgb colour;
        double period;  // in icon widths
        double phase;
    };
    const Curve curves[] = {{kRed, 0.9, 0.0}, {kGreen, 1.1, 0.3}, {kBlue, 1.3, 0.62}};
    const double mid = s * 0.6;
    const double amp = s * 0.29;
    auto f = [&](const Curve& k, double x) {
        return mid - amp * std::sin(2.0 * M_PI * (x / s - k.phase) / k.period);
    };
    if (!smooth) {
        const int thick = size >= 48 ? 2 : 1;
        for (const Curve& k : curves) {
            int prev = static_cast<int>(std::lround(f(k, 0.5)));
            for (int x = 0; x < size; ++x) {
                const int r = static_cast<int>(std::lround(f(k, x + 0.5)));
                for (int y = std::min(prev, r); y <= std::max(prev, r); ++y) {
                    for (int t = 0; t < thick; ++t) {
                        c.Set(x, y + t, k.colour);
                    }
                }
                prev = r;
            }
        }
        return c;
    }
    // Soft curves: coverage of a band of the given width around each curve, 8 x 8 samples.
    const double width = size >= 48 ? 2.0 : (size >= 32 ? 1.5 : 1.2);
    constexpr int kSamples = 8;
    for (const Curve& k : curves) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const double px = x + (sx + 0.5) / kSamples;
                        const double py = y + (sy + 0.5) / kSamples;
                        const double slope = (f(k, px + 0.01) - f(k, px - 0.01)) / 0.02;
                        const double dist = std::fabs(py - f(k, px)) / std::sqrt(1 + slope * slope);
                        hits += dist <= width / 2 ? 1 : 0;
                    }
                }
                if (hits == 0) {
                    continue;
                }
                const Rgb under = c.Get(x, y);
                auto mix = [&](uint8_t a, uint8_t b) {
                    return static_cast<uint8_t>(
                        (a * (kSamples * kSamples - hits) + b * hits + kSamples * kSamples / 2) /
                        (kSamples * kSamples));
                };
                c.Set(x, y,
                      Rgb{mix(under.r, k.colour.r), mix(under.g, k.colour.g),
                          mix(under.b, k.colour.b)});
            }
        }
    }
    return c;
}

}  // namespace wavecycle::art
