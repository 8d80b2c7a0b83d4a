/*
 * Converts between UTF-8 bytes and wide text one code point at a time. The text helpers read and
 * write the byte sequences, while the two converters here decide by mode whether bad input ends
 * the conversion or is replaced. ToUtf8 and FromUtf8 use Replacing mode, which has no failing
 * path, so they ignore the result.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform::detail {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

}  // namespace

bool DecodeUtf8(std::string_view in, std::wstring& out, Utf8Mode mode) {
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        std::uint32_t c = 0;
        const std::size_t length = text::NextCodePoint(in, i, c);
        // A length of 0 marks an ill-formed sequence.
        if (length == 0) {
            if (mode == Utf8Mode::Strict) {
                return false;
            }
            out += kReplacement;
            i += 1;  // the next byte may start a good sequence
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return true;
}

bool EncodeUtf8(std::wstring_view in, std::string& out, Utf8Mode mode) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto c = static_cast<std::uint32_t>(in[i]);
        // Joins a surrogate pair: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hex.
        // Strict mode does not join, so there the first half fails the code point test below.
        if (mode == Utf8Mode::Replacing && c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size()) {
            const auto low = static_cast<std::uint32_t>(in[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (!IsCodePoint(c)) {
            if (mode == Utf8Mode::Strict) {
                return false;
            }
            // A surrogate without its partner ends here, and only that one character is replaced.
            c = kReplacement;
        }
        text::AppendCodePoint(out, c);
    }
    return true;
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    EncodeUtf8(text, out, Utf8Mode::Replacing);
    return out;
}

std::string ToUtf8(LPCWSTR text) {
    return text ? ToUtf8(std::wstring_view(text)) : std::string();
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    DecodeUtf8(text, out, Utf8Mode::Replacing);
    return out;
}

}  // namespace platform::detail
