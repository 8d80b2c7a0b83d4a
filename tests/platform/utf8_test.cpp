// The platform's UTF-8 codec in both of its modes.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace {

using platform::detail::DecodeUtf8;
using platform::detail::EncodeUtf8;
using platform::detail::Utf8Mode;

// Printable forms for the failure messages.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += kDigits[v >> 4];
        out += kDigits[v & 0xF];
        out += ' ';
    }
    return out;
}

std::string Hex(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text)
        out += "U+" + std::to_string(static_cast<std::uint32_t>(c)) + " ";
    return out;
}

const std::wstring kR(1, static_cast<wchar_t>(0xFFFD));  // what Replacing puts in
const std::string kReplacementBytes = "\xEF\xBF\xBD";

TEST(Utf8Test, DecodesWellFormedTextAndRefusesOrReplacesTheRest) {
    struct Case {
        std::string bytes;
        std::optional<std::wstring> strict;  // nullopt: refused
        std::wstring replacing;
    };
    const Case cases[] = {
        {"", L"", L""},
        {"Day_0", L"Day_0", L"Day_0"},
        {"\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC", L"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", L"\U0001F600", L"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF", L"\U0010FFFF"},  // the last code point
        // Past U+10FFFF: the lead byte and each continuation byte after it are replaced.
        {"\xF4\x90\x80\x80", std::nullopt, kR + kR + kR + kR},
        {"\xED\xA0\x80", std::nullopt, kR + kR + kR},  // a surrogate, U+D800
        {"\xC0\x80", std::nullopt, kR + kR},           // overlong U+0000
        {"\xE0\x80\xAF", std::nullopt, kR + kR + kR},  // overlong '/'
        {"\x80", std::nullopt, kR},                    // a continuation byte alone
        {"\xE2\x82", std::nullopt, kR + kR},           // cut off
        {"a\xFF"
         "b",
         std::nullopt, L"a" + kR + L"b"},
        {"\xC3"
         "A",
         std::nullopt, kR + L"A"},  // the byte that broke the sequence is kept
        {"\xF8\x88\x80\x80\x80", std::nullopt, kR + kR + kR + kR + kR},  // no five-byte forms
    };
    for (const Case& c : cases) {
        std::wstring out;
        const bool ok = DecodeUtf8(c.bytes, out, Utf8Mode::Strict);
        EXPECT_EQ(ok, c.strict.has_value()) << Hex(c.bytes);
        if (ok && c.strict) {
            EXPECT_EQ(out, *c.strict) << Hex(c.bytes);
        }
        EXPECT_TRUE(DecodeUtf8(c.bytes, out, Utf8Mode::Replacing)) << Hex(c.bytes);
        EXPECT_EQ(out, c.replacing) << Hex(c.bytes) << "gave " << Hex(out);
    }
}

TEST(Utf8Test, EncodesCodePointsAndRefusesOrReplacesTheRest) {
    struct Case {
        std::wstring text;
        std::optional<std::string> strict;  // nullopt: refused
        std::string replacing;
    };
    const auto wide = [](std::initializer_list<std::uint32_t> units) {
        std::wstring text;
        for (std::uint32_t u : units)
            text += static_cast<wchar_t>(u);
        return text;
    };
    const Case cases[] = {
        {L"", "", ""},
        {L"Wavecycle", "Wavecycle", "Wavecycle"},
        {L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // A UTF-16 pair in wide text: no code points to the registry, one to a window title.
        {wide({0xD83D, 0xDE00}), std::nullopt, "\xF0\x9F\x98\x80"},
        {wide({0xD800}), std::nullopt, kReplacementBytes},
        {wide({0xD800, 'A'}), std::nullopt, kReplacementBytes + "A"},
        {wide({0xDC00, 'x'}), std::nullopt, kReplacementBytes + "x"},  // a low half alone
        {wide({0xDE00, 0xD83D}), std::nullopt, kReplacementBytes + kReplacementBytes},
        {wide({0x110000}), std::nullopt, kReplacementBytes},
        {wide({0xFFFFFFFF}), std::nullopt, kReplacementBytes},  // a negative wchar_t
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = EncodeUtf8(c.text, out, Utf8Mode::Strict);
        EXPECT_EQ(ok, c.strict.has_value()) << Hex(c.text);
        if (ok && c.strict) {
            EXPECT_EQ(out, *c.strict) << Hex(c.text);
        }
        EXPECT_TRUE(EncodeUtf8(c.text, out, Utf8Mode::Replacing)) << Hex(c.text);
        EXPECT_EQ(out, c.replacing) << Hex(c.text) << "gave " << Hex(out);
    }
    EXPECT_EQ(platform::detail::ToUtf8(static_cast<LPCWSTR>(nullptr)), "");
}

}  // namespace
