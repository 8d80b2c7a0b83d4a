// The error box in a process of its own.
//
// SDL shows its box from a child it forks and waits for, out of reach of the signal watcher:
// a close signal could neither end the box nor get past it. So the host starts the box itself:
// the program's own executable again (/proc/self/exe, which holds even when the file has been
// replaced), told by its arguments to show one box and exit before main runs. The child starts
// with no signal blocked and the close signals at their default action, in a process group of
// its own that also holds whatever SDL forks for the box, so that one kill ends all of it.
#pragma once

#include <SDL.h>
#include <sys/types.h>

#include <string>

namespace host {

// Exit status of a box process that could not show its box.
inline constexpr int kMessageBoxNotShown = 3;

// Starts the box over `owner` (may be null); its pid, which is also its process group, or -1.
pid_t StartMessageBox(const std::string& caption, const std::string& text, SDL_Window* owner);

}  // namespace host
