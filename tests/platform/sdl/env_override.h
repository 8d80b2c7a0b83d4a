// Environment variables set or cleared for a scope, restored at its end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xtest {

// Each Set records the variable's old value before changing it, and the destructor plays the
// records back.
class EnvOverride {
  public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // Copied, since setenv may invalidate getenv's pointer; nullopt means unset, not empty.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvOverride() {
        // Newest first, so a name set twice ends on its original value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace xtest
