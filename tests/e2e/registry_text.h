// The registry file as the tests see it: its bytes, and the values of the program's key.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace e2e {

inline constexpr const char* kProgramKey = "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]";

std::optional<std::string> ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);

// "name"="value" lines of the program's key, unescaped; lines of other keys and anything else
// are left out. The values the first start saves, for comparison.
std::map<std::string, std::string> KeyValues(const std::string& text);
std::map<std::string, std::string> FirstStartValues();
// The file a program that saved these values in this order would leave.
std::string FileWith(const std::map<std::string, std::string>& values);

}  // namespace e2e
