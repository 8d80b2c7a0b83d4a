/*
 * Walks the text with NextCodePoint, so well-formed printable UTF-8 passes through unchanged while
 * quotes, backslashes, control characters and ill-formed bytes turn into ASCII escapes.
 */
#include "text/quoted_argument.h"

#include <cstdint>

#include "text/code_point.h"

namespace text {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

}  // namespace

std::string EscapedArgument(std::string_view argument) {
    std::string out;
    // A lower bound: a byte written as hex grows to four characters.
    out.reserve(argument.size());
    for (std::size_t i = 0; i < argument.size();) {
        std::uint32_t c = 0;
        const std::size_t length = NextCodePoint(argument, i, c);
        if (length == 0) {
            // The next byte may start a good sequence.
            AppendHex(out, static_cast<unsigned char>(argument[i]));
            ++i;
            continue;
        }
        // Escaping the backslash keeps a typed \n, which becomes \\n, distinct from a real
        // newline.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n' || c == '\t' || c == '\r') {
            out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Escapes bytes, not the code point: U+0085 is two bytes and comes out as \xc2\x85.
            for (std::size_t k = 0; k < length; ++k) {
                AppendHex(out, static_cast<unsigned char>(argument[i + k]));
            }
        } else {
            out.append(argument, i, length);
        }
        i += length;
    }
    return out;
}

std::string QuotedArgument(std::string_view argument) {
    return '"' + EscapedArgument(argument) + '"';
}

}  // namespace text
