// Draws the program's images into a folder:
//   wavecycle_assetgen OUTPUT_DIR [FONT_DIR]
// FONT_DIR defaults to Debian's DejaVu folder. The same fonts give the same bytes every run.
#include <cstdio>
#include <string>

#include "art.h"
#include "desktop_icon.h"
#include "writers.h"

namespace {

constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";

// Returns the exit code as well as printing, so a caller can end the program with return
// Fail(why). Run-time failures exit with 1, while a wrong argument count exits with 2.
int Fail(const std::string& why) {
    std::fprintf(stderr, "wavecycle_assetgen: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wavecycle::art;
    // argv[0] counts too, so one argument gives argc 2 and both give argc 3.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wavecycle_assetgen OUTPUT_DIR [FONT_DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string fontDir = argc == 3 ? argv[2] : kDefaultFontDir;
    std::string why;
    Fonts fonts;
    if (!fonts.Open(fontDir, why)) {
        return Fail(why);
    }
    Canvas small(0, 0, kKey);
    Canvas large(0, 0, kKey);
    // The strips come before the other images because DrawPicker takes the finished large strip.
    // The || stops at the first failure, so why still tells of that one.
    if (!DrawSmallStrip(fonts, small, why) || !DrawLargeStrip(fonts, large, why)) {
        return Fail(why);
    }
    const Canvas background = DrawBackground();
    const Canvas picker = DrawPicker(fonts, large);
    const Canvas icons = DrawIcons();
    // WriteIco gets pointers to these six canvases, so they must stay alive until it returns. Each
    // size is drawn twice, once per value of the flag: the false set is stored with a palette, the
    // true set as 24-bit colour.
    const Canvas icon48 = DrawAppIcon(48, false);
    const Canvas icon32 = DrawAppIcon(32, false);
    const Canvas icon16 = DrawAppIcon(16, false);
    const Canvas icon48Smooth = DrawAppIcon(48, true);
    const Canvas icon32Smooth = DrawAppIcon(32, true);
    const Canvas icon16Smooth = DrawAppIcon(16, true);
    // The && chain stops at the first writer that fails, which leaves its message in why. Files
    // written before it stay in the folder, and later ones are not attempted.
    const bool ok = WriteGif(out + "/background.gif", background, why) &&
                    WriteGif(out + "/picker.gif", picker, why) &&
                    WriteGif(out + "/icons.gif", icons, why) &&
                    WriteGif(out + "/large_font.gif", large, why) &&
                    WriteGif(out + "/small_font.gif", small, why) &&
                    WriteIco(out + "/wavecycle.ico",
                             {{&icon48, true},
                              {&icon32, true},
                              {&icon16, true},
                              {&icon48Smooth, false},
                              {&icon32Smooth, false},
                              {&icon16Smooth, false}},
                             why) &&
                    // The desktop's sizes, each drawn at its size on a transparent ground.
                    WritePngRgba(out + "/wavecycle.png", DrawDesktopIcon(48), why) &&
                    WritePngRgba(out + "/wavecycle-16.png", DrawDesktopIcon(16), why) &&
                    WritePngRgba(out + "/wavecycle-32.png", DrawDesktopIcon(32), why) &&
                    WritePngRgba(out + "/wavecycle-64.png", DrawDesktopIcon(64), why) &&
                    WritePngRgba(out + "/wavecycle-128.png", DrawDesktopIcon(128), why) &&
                    WritePngRgba(out + "/wavecycle-256.png", DrawDesktopIcon(256), why);
    return ok ? 0 : Fail(why);
}
