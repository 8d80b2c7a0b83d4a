#include "registry_text.h"

#include <fstream>
#include <sstream>

namespace e2e {

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

namespace {

// A quoted string at text[at]; the position after its closing quote, or npos.
std::size_t Quoted(const std::string& text, std::size_t at, std::string* out) {
    if (at >= text.size() || text[at] != '"') {
        return std::string::npos;
    }
    out->clear();
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            *out += text[++i];
        } else if (text[i] == '"') {
            return i + 1;
        } else {
            *out += text[i];
        }
    }
    return std::string::npos;
}

}  // namespace

std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    bool inKey = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '[') {
            inKey = line == kProgramKey;
            continue;
        }
        std::string name;
        std::string value;
        const std::size_t afterName = Quoted(line, 0, &name);
        if (!inKey || afterName == std::string::npos || afterName >= line.size() ||
            line[afterName] != '=') {
            continue;
        }
        const std::size_t afterValue = Quoted(line, afterName + 1, &value);
        if (afterValue == line.size()) {
            values[name] = value;
        }
    }
    return values;
}

std::map<std::string, std::string> FirstStartValues() {
    return {{"Day_0", "26/7/1975"}, {"Day_1", "26/7/1975"}, {"Day_2", "26/7/1975"},
            {"Day_3", "26/7/1975"}, {"disp_0", "1"},        {"disp_1", "1"},
            {"disp_2", "0"},        {"disp_3", "0"}};
}

std::string FileWith(const std::map<std::string, std::string>& values) {
    std::string text = "REGEDIT4\n\n" + std::string(kProgramKey) + "\n";
    for (int i = 0; i < 4; ++i) {
        for (const char* prefix : {"Day_", "disp_"}) {
            const std::string name = prefix + std::to_string(i);
            const auto it = values.find(name);
            if (it != values.end()) {
                text += "\"" + name + "\"=\"" + it->second + "\"\n";
            }
        }
    }
    return text;
}

}  // namespace e2e
