/* The least an SDL2 program does to show a picture and answer a click, as a reference for the
 * chart's start to its first picture and its click to pixels (bench/whole_program.sh, with
 * bench/tools/x_probe): a window of 240 x 320 times SCALE named "bare window", painted in two
 * colours as soon as it is created and again, the colours swapped, on each press of a mouse
 * button, in SDL's window surface. SDL runs on its defaults but for what the chart sets around
 * its own start (platform/host/sdl): the same hints, and the same environment while the video
 * subsystem starts (no session bus started, an empty Compose table, the C locale), without which
 * this would spend most of its start in libdbus and Xlib's locale tables.
 *
 *   bare_window [SCALE]      (default 1) */
#define _GNU_SOURCE /* memfd_create */
#include <SDL.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static void paint(SDL_Window* window, int swapped) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == NULL)
        return;
    const Uint32 light = SDL_MapRGB(surface->format, 0xf0, 0xe0, 0x90);
    const Uint32 dark = SDL_MapRGB(surface->format, 0x20, 0x40, 0x80);
    SDL_Rect top = {0, 0, surface->w, surface->h / 2};
    SDL_Rect bottom = {0, surface->h / 2, surface->w, surface->h - surface->h / 2};
    SDL_FillRect(surface, &top, swapped ? dark : light);
    SDL_FillRect(surface, &bottom, swapped ? light : dark);
    SDL_UpdateWindowSurface(window);
}

int main(int argc, char** argv) {
    const int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1 || scale > 8)
        return 2;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
    const int compose = memfd_create("no-compose-table", MFD_CLOEXEC);
    char composePath[64];
    SDL_snprintf(composePath, sizeof composePath, "/proc/self/fd/%d", compose);
    if (compose >= 0)
        setenv("XCOMPOSEFILE", composePath, 0);
    setenv("LC_ALL", "C", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 240 * scale, 320 * scale, 0);
    if (window == NULL)
        return 1;
    int swapped = 0;
    paint(window, swapped);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            swapped = !swapped;
            paint(window, swapped);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            paint(window, swapped);
        }
    }
    return 0;
}
