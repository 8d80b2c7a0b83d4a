// Where the registry keeps HKEY_CURRENT_USER, and why the last write failed, so a program can
// tell its user which file did not get its values.
#pragma once

#include <string>

namespace platform {

// The file that holds HKEY_CURRENT_USER for the current environment; "" when no home folder
// can be found.
std::string RegistryStoreFile();

// Why the calling thread's last registry write (RegCreateKeyExW creating a key,
// RegSetValueExW) failed, in the system's words ("No space left on device"); "" when it
// succeeded or nothing was written yet.
std::string LastRegistryWriteError();

}  // namespace platform
