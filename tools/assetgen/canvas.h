// A plain 24-bit drawing surface for the artwork, with the few shapes the images need.
#pragma once

#include <cstdint>
#include <vector>

namespace wavecycle::art {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgb fill);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Writes outside the canvas are dropped, reads outside it give black.
    void Set(int x, int y, Rgb colour);
    Rgb Get(int x, int y) const;

    // Rectangles are (left, top)-(right, bottom), right and bottom exclusive.
    void Fill(int left, int top, int right, int bottom, Rgb colour);
    void HLine(int x0, int x1, int y, Rgb colour);  // x0..x1 inclusive
    void VLine(int x, int y0, int y1, Rgb colour);  // y0..y1 inclusive
    // A bevel one pixel wide: light on the top and left edges, dark on the others.
    void Bevel(int left, int top, int right, int bottom, Rgb light, Rgb dark);
    // Copies src's (sx, sy, w, h) to (dx, dy), skipping pixels equal to key when keyed.
    void Blit(const Canvas& src, int sx, int sy, int w, int h, int dx, int dy, bool keyed, Rgb key);

    // Each pixel as a factor x factor block: pixel art enlarged without blurring it.
    Canvas Enlarged(int factor) const;

  private:
    int m_width;
    int m_height;
    std::vector<Rgb> m_pixels;
};

}  // namespace wavecycle::art
