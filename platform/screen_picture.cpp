/*
 * Finds the user's pictures folder and saves the screen there under a name that is still free.
 * PicturesFolder reads the desktop's settings file line by line through PicturesValue and falls
 * back to the home folder. SaveScreenPicture then offers the active host one numbered name after
 * another until one is written, one fails or the tries run out. Nothing is cached, so a changed
 * setting counts from the next save.
 */
#include "platform/screen_picture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/host/host.h"
#include "platform/posix/home_folder.h"

namespace platform {

namespace {

// A picture name taken this many times over is a folder something else is filling.
constexpr int kMostTries = 1000;

// The value of XDG_PICTURES_DIR="..." as xdg-user-dirs writes it: "$HOME/Pictures" or an
// absolute path, backslash escapes allowed. "" when the line is not that.
std::string PicturesValue(const std::string& line, const std::string& home) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    // Leading blanks are allowed, but the key must come right after them, so a commented-out line
    // does not match.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, kKey.size(), kKey) != 0) {
        return {};
    }
    at += kKey.size();
    std::string value;
    // A backslash is dropped and the character after it kept, so an escaped quote does not end the
    // value.
    for (; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            ++at;
        }
        value += line[at];
    }
    if (at >= line.size()) {
        return {};  // no closing quote
    }
    // $HOME is replaced only as a whole first part. With the home /home/u, $HOME/Pictures becomes
    // /home/u/Pictures, while $HOMEDIR/x stays as it is and is then refused as not absolute.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
        value = home + value.substr(5);
    }
    return value.empty() || value[0] != '/' ? std::string() : value;
}

}  // namespace

std::string PicturesFolder() {
    const std::string home = posix::HomeFolder();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset.
    const std::string config = xdg != nullptr && xdg[0] == '/' ? std::string(xdg)
                               : home.empty()                  ? ""
                                                               : home + "/.config";
    std::string folder;
    if (!config.empty()) {
        std::ifstream dirs(config + "/user-dirs.dirs");
        for (std::string line; std::getline(dirs, line);) {
            std::string value = PicturesValue(line, home);
            if (!value.empty()) {
                folder = value;  // the last one counts, as for the shell that reads the file
            }
        }
    }
    if (folder.empty()) {
        folder = home;
    }
    // A lone "/" is kept, and SaveScreenPicture tests for it so as not to double the slash.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

SavedPicture SaveScreenPicture(const std::string& stem) {
    SavedPicture result;
    const std::string folder = PicturesFolder();
    // Until a file is written the path names the folder, so a failure can still say where the
    // picture was to go.
    result.path = folder;
    if (folder.empty()) {
        result.why = "there is no home folder";
        return result;
    }
    const std::string base = folder == "/" ? folder : folder + "/";
    for (int n = 1; n <= kMostTries; ++n) {
        const std::string path =
            base + stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".png";
        // The host itself reports a taken name, so there is no separate check beforehand that
        // another program could outrun.
        switch (host::ActiveHost().SaveScreen(path, &result.why)) {
            case host::Host::Saved::Written:
                result.saved = true;
                result.path = path;
                result.why.clear();
                return result;
            case host::Host::Saved::Exists:
                // Goes on with the loop: after "stem.png" comes "stem (2).png".
                continue;
            case host::Host::Saved::Failed:
                // A real failure ends the search, as another name in the same folder is not tried.
                return result;
        }
    }
    result.why =
        "every name up to \"" + stem + " (" + std::to_string(kMostTries) + ").png\" is taken";
    return result;
}

void ShowTitleNotice(const std::string& text) {
    host::ActiveHost().ShowNotice(text);
}

}  // namespace platform
