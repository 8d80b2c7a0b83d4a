#include "platform/utf8.h"

#include <cstdint>

namespace platform::detail {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

void Append(std::string& out, std::uint32_t c) {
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

// The code point whose sequence starts at in[i] and its length in bytes; 0 when the sequence is
// ill-formed (a stray or invalid byte, a cut-off, overlong or out-of-range sequence).
std::size_t NextCodePoint(std::string_view in, std::size_t i, std::uint32_t& c) {
    const auto b = static_cast<unsigned char>(in[i]);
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
    if (in.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(in[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (next & 0x3F);
    }
    return c >= smallest && IsCodePoint(c) ? length : 0;
}

}  // namespace

bool DecodeUtf8(std::string_view in, std::wstring& out, Utf8Mode mode) {
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        std::uint32_t c = 0;
        const std::size_t length = NextCodePoint(in, i, c);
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
            c = kReplacement;
        }
        Append(out, c);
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
