// The file format: what a line reads as, and a hand-edited file kept line for line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "registry_fixture.h"

namespace {

using namespace platform::registry;
using registry_test::RegistryTest;
using Found = platform::RegistryStoreStatus::Found;

// Checks the registry text format at two levels. The first tests hand strings straight to Parse
// and examine the result with FindValue, KeyExists and Serialize, often from a table of cases. The
// last two put a file on disk through the fixture, change it with registry calls and compare the
// whole file afterwards. Lookups in a parsed document give key paths in lower case, whatever case
// the text uses.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. When \n becomes \r\n, resuming at the same place
    // would find the new \n again and never end.
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Puts one line under key K of a minimal file and looks up "a" there. The caller owns the holder
// because the returned pointer is used after the return; reusing the holder replaces the document
// behind it. A value marked overLong counts as absent.
const Value* ReadLine(const std::string& line, ParseResult& holder) {
    holder = Parse("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n" + line + "\n");
    // A line that cannot be read costs only its own value: the file must stay Readable even in the
    // cases that expect nothing.
    EXPECT_EQ(holder.found, Found::Readable);
    const Value* v = FindValue(holder.document, "k", "a");
    return (v == nullptr || v->overLong) ? nullptr : v;
}

// Copies the number in host byte order, so 31 gives 1f,00,00,00 on a little-endian machine, the
// same bytes the hex(4) case spells out.
std::vector<BYTE> DwordBytes(DWORD v) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

TEST(RegistryFile, ValueLinesReadAsTheFormatSays) {
    // Text and bytes are both compared for a value that is present, so the one a type does not use
    // must be empty. Rejected lines need only the first two fields.
    struct Case {
        std::string line;
        bool present;
        DWORD type = REG_NONE;
        std::wstring text = {};
        std::vector<BYTE> bytes = {};
    };
    const std::string chars1023(1023, 'x');
    // One byte here and 4095 from the loop make 4096, the longest accepted; the case with one more
    // is absent. Each comma goes before its byte, since a trailing comma is an error.
    std::string hex4096 = "\"a\"=hex:01";
    for (int i = 1; i < 4096; ++i) {
        hex4096 += ",01";
    }
    // The hex(1) cases hold UTF-16, low byte first, with a closing zero unit that is not part of
    // the text. So 3d,d8,00,de reads as the units D83D DE00, a surrogate pair for U+1F600.
    const Case cases[] = {
        {"\"a\"=\"x\"", true, REG_SZ, L"x"},
        {"  \"a\" = \"x\"  ", true, REG_SZ, L"x"},
        {"\"a\"=\"C:\\\\dir \\\"q\\\"\"", true, REG_SZ, L"C:\\dir \"q\""},
        {"\"a\"=\"\xC3\xA9t\xC3\xA9\"", true, REG_SZ, L"\u00e9t\u00e9"},
        {"\"a\"=\"\"", true, REG_SZ, L""},
        {"\"a\"=\"x\\y\"", false},  // only \\ and \" are escapes
        {"\"a\"=\"x", false},
        {"\"a\"=\"x\" trailing", false},
        {"\"a\"=\"\xFF\"", false},  // not UTF-8
        {"\"a\"=dword:0000001F", true, REG_DWORD, {}, DwordBytes(31)},
        {"\"a\"=dword:1f", true, REG_DWORD, {}, DwordBytes(31)},
        {"\"a\"=dword:123456789", false},
        {"\"a\"=dword:", false},
        {"\"a\"=hex:", true, REG_BINARY},
        {"\"a\"=hex:01,ff", true, REG_BINARY, {}, {0x01, 0xFF}},
        {"\"a\"=hex:01,", false},
        {"\"a\"=hex:1,02", false},
        {"\"a\"=hex(7):41,00", true, 7, {}, {0x41, 0x00}},
        {"\"a\"=hex(4):1f,00,00,00", true, REG_DWORD, {}, DwordBytes(31)},
        {"\"a\"=hex(1):68,00,69,00,00,00", true, REG_SZ, L"hi"},
        {"\"a\"=hex(1):3d,d8,00,de,00,00", true, REG_SZ, L"\U0001F600"},
        {"\"a\"=hex(1):00,d8,00,00", false},  // a lone surrogate
        {"\"a\"=-", false},
        {"\"a\"", false},
        {"\"a\"=\"" + chars1023 + "\"", true, REG_SZ, std::wstring(1023, L'x')},
        {"\"a\"=\"" + chars1023 + "x\"", false},  // over the cap: absent, not cut
        {hex4096, true, REG_BINARY, {}, std::vector<BYTE>(4096, 1)},
        {hex4096 + ",01", false},
        {"\"a\"=\"" + std::string(kMaxLineBytes, 'x') + "\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        ParseResult holder;
        const Value* v = ReadLine(c.line, holder);
        ASSERT_EQ(v != nullptr, c.present);
        if (v != nullptr) {
            EXPECT_EQ(v->type, c.type);
            EXPECT_EQ(v->text, c.text);
            EXPECT_EQ(v->bytes, c.bytes);
        }
    }
}

// Both names stand in one file: 255 characters are accepted, and 256 lose that value without
// harming its neighbour.
TEST(RegistryFile, NamesHaveACap) {
    ParseResult holder = Parse("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"" + std::string(255, 'n') +
                               "\"=\"ok\"\n\"" + std::string(256, 'm') + "\"=\"no\"\n");
    EXPECT_NE(FindValue(holder.document, "k", std::string(255, 'n')), nullptr);
    EXPECT_EQ(FindValue(holder.document, "k", std::string(256, 'm')), nullptr);
}

// A header that is unreadable, names another root or marks a deletion still ends the section
// before it, so the values below it must not fall to the earlier key.
TEST(RegistryFile, SectionsDecideWhoseValueALineIs) {
    const std::string text =
        "REGEDIT4\n"
        "\"a\"=\"before any section\"\n"
        "[hkey_current_user\\SOFTWARE\\talvin]\n"
        "\"a\"=\"first\"\n"
        "\"b\"=\"kept\"\n"
        "[HKEY_CURRENT_USER\\Bad\\\\Path]\n"
        "\"b\"=\"under a header we cannot read\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Talvin]\n"
        "\"b\"=\"another root\"\n"
        "[-HKEY_CURRENT_USER\\Software\\Talvin]\n"
        "\"b\"=\"a deletion\"\n"
        "[HKEY_CURRENT_USER\\Software\\Talvin]\n"
        "\"a\"=\"second\"\n"
        "[HKEY_CURRENT_USER]\n"
        "\"r\"=\"root\"\n";
    ParseResult parsed = Parse(text);
    ASSERT_EQ(parsed.found, Found::Readable);
    const Document& d = parsed.document;
    ASSERT_NE(FindValue(d, "software\\talvin", "a"), nullptr);
    EXPECT_EQ(FindValue(d, "software\\talvin", "a")->text, L"second");  // the last one wins
    // Three later lines also set "b". As the last one wins within a key, "kept" proves that none
    // of them was counted here.
    EXPECT_EQ(FindValue(d, "software\\talvin", "b")->text, L"kept");
    EXPECT_EQ(FindValue(d, "", "r")->text, L"root");
    // No header names this key alone; it exists as the parent of software\talvin.
    EXPECT_TRUE(KeyExists(d, "software"));
    // Path parts match whole, not by prefix.
    EXPECT_FALSE(KeyExists(d, "soft"));
    EXPECT_FALSE(KeyExists(d, "bad"));
    EXPECT_EQ(Serialize(d), text);
}

// The last line reads as unreadable because of its bare CR; giving it an ending must not
// change that.
TEST(RegistryFile, TerminatingTheLastLineKeepsItsMeaning) {
    const std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"a\"=\"2\"\r";
    ParseResult parsed = Parse(text);
    ASSERT_EQ(FindValue(parsed.document, "k", "a")->text, L"1");
    Value v;
    v.type = REG_SZ;
    v.text = L"x";
    // Adding a key puts text after the unfinished last line. A bare \n there would turn its \r
    // into a normal CRLF ending, make "a"="2" readable, and let 2 win over 1.
    ASSERT_TRUE(SetValue(parsed.document, "Other", "b", v));
    // Only a second parse of the written text can show a changed meaning.
    ParseResult again = Parse(Serialize(parsed.document));
    ASSERT_NE(FindValue(again.document, "k", "a"), nullptr);
    EXPECT_EQ(FindValue(again.document, "k", "a")->text, L"1");
    EXPECT_EQ(FindValue(again.document, "other", "b")->text, L"x");
}

TEST(RegistryFile, WhatCountsAsARegistryFile) {
    struct Case {
        std::string text;
        Found found;
        const char* reason;
    };
    // The NUL case passes its length, 8 + 1 + 3 = 12, because a plain literal would stop at the
    // NUL. The last case exceeds the limit by the nine bytes of its first line. Blank lines and
    // comments may precede REGEDIT4, other text may not.
    const Case cases[] = {
        {"", Found::Readable, ""},
        {"\n; only a comment\n\n", Found::Readable, ""},
        {"REGEDIT4", Found::Readable, ""},
        {"\xEF\xBB\xBFREGEDIT4\r\n", Found::Readable, ""},
        {"; note\n  REGEDIT4  \n", Found::Readable, ""},
        {"Windows Registry Editor Version 5.00\n", Found::Unreadable, "begin with REGEDIT4"},
        {"hello\nREGEDIT4\n", Found::Unreadable, "begin with REGEDIT4"},
        {std::string("REGEDIT4\n\0\x01\x02", 12), Found::Unreadable, "NUL byte"},
        {"REGEDIT4\n" + std::string(kMaxFileBytes, ';'), Found::Unreadable, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const ParseResult parsed = Parse(c.text);
        EXPECT_EQ(parsed.found, c.found);
        EXPECT_NE(parsed.reason.find(c.reason), std::string::npos) << parsed.reason;
    }
}

// A file as a user might leave it: comments, blank lines, values in several forms, lines
// that mean nothing, other keys and roots.
const char* const kHandEdited =
    "REGEDIT4\n"
    "; my settings, edited by hand\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
    "; the chart date\n"
    "\"Day_0\"=\"1/2/2000\"\n"
    "\"disp_0\"=dword:1f\n"
    "\"Path\"=\"C:\\\\dir\\\\\\\"q\\\"\"\n"
    "this line makes no sense\n"
    "\"blob\"=hex:01,02,\\\n"
    "  03,04\n"
    "@=\"default\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Keep\"=\"me\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Talvin\\Wavecycle]\n"
    "\"Day_1\"=\"9/9/1999\"\n";

TEST_F(RegistryTest, HandEditedFileIsKeptLineForLine) {
    for (const std::string ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending == "\n" ? "LF" : "CRLF");
        std::string original = Replace(kHandEdited, "\n", ending);
        WriteFile(original);

        EXPECT_EQ(registry_test::Read(L"Path"), L"C:\\dir\\\"q\"");
        EXPECT_EQ(registry_test::Read(nullptr), L"default");
        EXPECT_EQ(registry_test::Read(L"Keep", L"Software\\Other"), L"me");
        EXPECT_EQ(registry_test::Read(L"Day_1"), std::nullopt);  // that one is another root's
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, registry_test::kKey, 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        BYTE blob[8] = {};
        // Goes in as the room in the buffer, 8, and comes back as the bytes stored, 4; hence the
        // reset before the next query.
        DWORD size = sizeof blob;
        DWORD type = 0;
        // The value spans two lines joined by a trailing backslash, so both halves must arrive.
        EXPECT_EQ(RegQueryValueExW(key, L"blob", nullptr, &type, blob, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(std::vector<BYTE>(blob, blob + 4), (std::vector<BYTE>{1, 2, 3, 4}));
        DWORD number = 0;
        size = sizeof number;
        EXPECT_EQ(RegQueryValueExW(key, L"disp_0", nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                   &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(number, 0x1Fu);
        RegCloseKey(key);

        ASSERT_EQ(registry_test::Write(L"Day_0", L"3/4/1980"), ERROR_SUCCESS);
        ASSERT_EQ(registry_test::Write(L"Day_1", L"5/12/2004"), ERROR_SUCCESS);
        // The type changes from dword to text, yet the line must keep its place.
        ASSERT_EQ(registry_test::Write(L"disp_0", L"1"), ERROR_SUCCESS);
        ASSERT_EQ(registry_test::Write(L"Day_0", L"3/4/1980"), ERROR_SUCCESS);  // no change

        std::string expected = original;
        expected = Replace(expected, "\"Day_0\"=\"1/2/2000\"", "\"Day_0\"=\"3/4/1980\"");
        expected = Replace(expected, "\"disp_0\"=dword:1f", "\"disp_0\"=\"1\"");
        // A new value belongs after the last value of its section, before the blank line that
        // parts it from the next. Carrying the ending in both strings demands CRLF for the added
        // line in a CRLF file.
        expected = Replace(expected, "@=\"default\"" + ending,
                           "@=\"default\"" + ending + "\"Day_1\"=\"5/12/2004\"" + ending);
        EXPECT_EQ(ReadFile(), expected);
    }
}

// The unfinished last line must be ended first, or the new header would be glued onto it; a blank
// line then separates the sections.
TEST_F(RegistryTest, NewKeysAndAFileWithoutFinalNewline) {
    WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"");
    ASSERT_EQ(registry_test::Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n\"Day_0\"=\"26/7/1975\"\n");
}

}  // namespace
