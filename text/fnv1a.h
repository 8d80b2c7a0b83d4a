// A stable 64-bit hash of bytes (FNV-1a): the same from run to run and machine to machine, for
// names derived from text that must not show the text itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace text {

constexpr std::uint64_t Fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

}  // namespace text
