// The screen saved as a picture in the user's pictures folder, and a word about it in the
// window's title.
#pragma once

#include <string>

namespace platform {

// XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), the desktop's
// own setting; the home folder when there is none. "" when not even a home folder is found.
std::string PicturesFolder();

struct SavedPicture {
    bool saved = false;
    std::string path;  // the file written, or the folder it was to go into
    std::string why;   // when not saved, in the system's words
};

// Main thread. The screen as the window shows it, as a PNG "<stem>.png" in the pictures
// folder, or "<stem> (2).png" and on when that is taken: never over an existing file.
SavedPicture SaveScreenPicture(const std::string& stem);

// Main thread. `text` after the window's title for a few seconds.
void ShowTitleNotice(const std::string& text);

}  // namespace platform
