/*
 * Decoding takes the length and top bits from the lead byte, then shifts in six bits per
 * continuation byte; encoding splits a code point the same way in reverse.
 */
#include "text/code_point.h"

namespace text {

// Needs at < in.size(), as in[at] is read unchecked. After a return of 0, c may be untouched or
// hold a partial value.
std::size_t NextCodePoint(std::string_view in, std::size_t at, std::uint32_t& c) {
    const auto b = static_cast<unsigned char>(in[at]);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        length = 2;
        smallest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        length = 3;
        smallest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (in.size() - at < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(in[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (next & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, so it is overlong; ED A0 80 gives 0xD800, a surrogate.
    return c >= smallest && IsCodePoint(c) ? length : 0;
}

// Does not check c: a surrogate would become three bytes that NextCodePoint rejects.
void AppendCodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace text
