// The user's home folder: $HOME when it is an absolute path, else the password database's.
#pragma once

#include <string>

namespace posix {

// "" when neither names one.
std::string HomeFolder();

}  // namespace posix
