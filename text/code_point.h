// UTF-8 one code point at a time, with the standard library only: the chart links no text
// library, and its codec and the argument escaper of both programs stand on this.
//
// Well-formed UTF-8 is the shortest form of a code point up to U+10FFFF that is not a surrogate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Up to U+10FFFF and not a surrogate.
constexpr bool IsCodePoint(std::uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The code point whose sequence starts at in[at] and its length in bytes; 0 when the sequence is
// ill-formed (a stray or invalid byte, a cut-off, overlong or out-of-range sequence).
std::size_t NextCodePoint(std::string_view in, std::size_t at, std::uint32_t& c);

// A code point's UTF-8 sequence at the end of `out`.
void AppendCodePoint(std::string& out, std::uint32_t c);

}  // namespace text
