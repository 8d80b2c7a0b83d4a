// The registry calls as the program and its settings use them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace {

using registry_test::kKey;
using registry_test::Read;
using registry_test::RegistryTest;
using registry_test::SetText;
using registry_test::Write;

// Drives the registry calls from the public side and checks both what they return and the exact
// bytes they leave in the store's file. A handle comes from a create or open call, serves for
// setting and querying, and has to be closed; the fixture's Read and Write take a value name, and
// a path where it matters, without the test handling a key. Tests that care about layout compare
// the whole file text, while the others plant a file by hand and check how the calls read it.
// State passes between steps through that one file, so a step often depends on the values the step
// before it left there.
HKEY Create(const wchar_t* path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &h, disposition),
              ERROR_SUCCESS);
    return h;
}

TEST_F(RegistryTest, TextAndNumbersRoundTripThroughTheFile) {
    DWORD disposition = 0;
    HKEY key = Create(kKey, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The two low bits of a handle must be clear, so an HKEY from this store looks like an aligned
    // value.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(key) & 3u, 0u);
    ASSERT_EQ(SetText(key, L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Note", L"a \"quoted\" C:\\path, caf\u00e9"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Lines", L"one\ntwo"), ERROR_SUCCESS);
    DWORD number = 0x1F;
    ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
              ERROR_SUCCESS);
    // These eight bytes must come back in the file as eight bytes: REG_MULTI_SZ data is stored
    // raw. REG_SZ text is converted instead, so "one\ntwo" and its terminator become eight
    // two-byte units, sixteen bytes in hex(1).
    const BYTE multi[] = {'a', 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(key, L"Multi", 0, REG_MULTI_SZ, multi, sizeof multi), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The whole file is compared, so the order of values is checked too: they stand in the order
    // they were set. Quotes and backslashes are escaped in quoted text, but text with a line break
    // goes to the hex form, as it would otherwise split its line.
    EXPECT_EQ(ReadFile(),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
              "\"Day_0\"=\"26/7/1975\"\n"
              "\"Note\"=\"a \\\"quoted\\\" C:\\\\path, caf\xC3\xA9\"\n"
              "\"Lines\"=hex(1):6f,00,6e,00,65,00,0a,00,74,00,77,00,6f,00,00,00\n"
              "\"Count\"=dword:0000001f\n"
              "\"Multi\"=hex(7):61,00,00,00,00,00,00,00\n");
    // Owner-only modes are expected on both the file and its folder, since the first write creates
    // them.
    struct stat st{};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second process sees what the first wrote.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed expectation in the child would be unseen by the parent's test run, so the child
    // gathers its checks into one flag and hands it over as the exit code. It leaves with _exit so
    // that it doesn't run the test program's own exit handlers.
    if (child == 0) {
        bool ok = Read(L"Day_0") == L"26/7/1975" &&
                  Read(L"Note") == L"a \"quoted\" C:\\path, caf\u00e9" &&
                  Read(L"Lines") == L"one\ntwo";
        HKEY h = nullptr;
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        ok = ok && RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &h) == ERROR_SUCCESS &&
             RegQueryValueExW(h, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                              &size) == ERROR_SUCCESS &&
             type == REG_DWORD && value == 0x1F && size == 4;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RegistryTest, KeysAreCreatedOpenedAndComparedWithoutCase) {
    // Starts non-null on purpose: only then does the null check after the failed open prove that
    // the call cleared the handle.
    HKEY missing = reinterpret_cast<HKEY>(std::uintptr_t{0x40});
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(std::filesystem::exists(Folder()));  // reading creates nothing

    DWORD disposition = 0;
    // A single trailing backslash is accepted and names the same key, as the next create shows by
    // finding it.
    HKEY created = Create(L"Software\\Talvin\\Wavecycle\\", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY again = Create(L"SOFTWARE\\talvin\\WAVECYCLE", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Opening a key twice gives two handles, and each needs its own close.
    EXPECT_NE(created, again);
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\Talvin", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, L"wavecycle", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(SetText(created, L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Day_0", L"software\\talvin\\wavecycle"), L"1/1/2001");

    // A key opened for reading cannot write.
    EXPECT_EQ(SetText(child, L"Day_0", L"2/2/2002"), ERROR_ACCESS_DENIED);
    for (HKEY h : {created, again, parent, child}) {
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    }
    // A closed handle must be refused by later calls, both for a second close and for a write, and
    // the stored value must stay as it was.
    EXPECT_EQ(RegCloseKey(created), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetText(created, L"Day_0", L"2/2/2002"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read(L"Day_0"), L"1/1/2001");
}

// A hand-edited name in another case is the same value: it is read, and a write updates its
// line as the file spells it instead of adding a second one.
TEST_F(RegistryTest, ValueNamesCompareWithoutCase) {
    // The planted line spells the name in lower case; the expected text after the write keeps that
    // spelling and its place before "Note", with just the data changed.
    const std::string section = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";
    WriteFile(section + "\"day_0\"=\"3/4/1980\"\n\"Note\"=\"x\"\n");
    EXPECT_EQ(Read(L"Day_0"), L"3/4/1980");
    EXPECT_EQ(Read(L"DAY_0"), L"3/4/1980");
    ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(), section + "\"day_0\"=\"26/7/1975\"\n\"Note\"=\"x\"\n");
    EXPECT_EQ(Read(L"day_0"), L"26/7/1975");

    // Two spellings of one name: the last line is the value, for reading and for writing.
    WriteFile(section + "\"a\"=\"1\"\n\"A\"=\"2\"\n");
    EXPECT_EQ(Read(L"a"), L"2");
    ASSERT_EQ(Write(L"a", L"3"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(), section + "\"a\"=\"1\"\n\"A\"=\"3\"\n");

    // ASCII letters only, as for key names.
    ASSERT_EQ(Write(L"\u00c4", L"upper"), ERROR_SUCCESS);
    ASSERT_EQ(Write(L"\u00e4", L"lower"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"\u00c4"), L"upper");
    EXPECT_EQ(Read(L"\u00e4"), L"lower");
}

TEST_F(RegistryTest, OnlyTheCurrentUserRootAndWellFormedNames) {
    HKEY h = nullptr;
    // Roots other than HKEY_CURRENT_USER are refused for creating and for opening alike, as an
    // invalid handle and not as a missing key.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) {
        EXPECT_EQ(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExW(root, L"Software", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    }
    // In turn: a leading backslash, an empty component between two backslashes, a line break with
    // brackets that would start a section of its own in the file, and a control character.
    for (const wchar_t* bad :
         {L"\\Software", L"Software\\\\Talvin", L"Soft\nware]\n[x", L"Software\\\x7f"}) {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &h, nullptr),
                  ERROR_INVALID_NAME);
    }
    // The limit for a value name is 255 characters: 256 is refused here and 255 is accepted below.
    const std::wstring longName(256, L'n');
    EXPECT_EQ(Write(longName.c_str(), L"x"), ERROR_INVALID_NAME);
    // Put in the file unescaped, this name would end its own line and open another section, so it
    // has to be refused before anything is written.
    EXPECT_EQ(Write(L"a\"]\n[HKEY_CURRENT_USER\\Evil]\n\"b", L"x"), ERROR_INVALID_NAME);
    EXPECT_EQ(Write(std::wstring(255, L'n').c_str(), L"x"), ERROR_SUCCESS);

    // Names are data: these reach nothing but the store's own file.
    EXPECT_EQ(Write(L"../../x", L"/etc/passwd", L"..\\..\\..\\tmp\\x"), ERROR_SUCCESS);
    EXPECT_EQ(Write(L"$(HOME)", L"~", L"%s%n\\*"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"../../x", L"..\\..\\..\\tmp\\x"), L"/etc/passwd");
    std::set<std::string> names;
    // Lists the folder to show that the path-like names above made no files: the store and its
    // lock are all there is, and the root holds the folder alone.
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root), {}), 1);
}

TEST_F(RegistryTest, QueryReportsSizesAndNeverWritesPastTheBuffer) {
    HKEY key = Create(kKey);
    ASSERT_EQ(SetText(key, L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    const DWORD needed = 10 * sizeof(WCHAR);  // nine characters and the terminator

    DWORD type = 0;
    DWORD size = 0;
    // A null buffer asks for the size: the call succeeds and reports type and bytes needed,
    // terminator included.
    EXPECT_EQ(RegQueryValueExW(key, L"Day_0", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, needed);

    // Covers an empty buffer, a single byte, one character short and one byte short. With a
    // four-byte WCHAR, needed is 40 and the sizes are 0, 1, 36 and 39.
    for (DWORD given : {DWORD{0}, DWORD{1}, DWORD{needed - sizeof(WCHAR)}, DWORD{needed - 1}}) {
        SCOPED_TRACE(given);
        std::vector<BYTE> buffer(needed + 16, 0xAB);
        size = given;
        type = 0;
        EXPECT_EQ(RegQueryValueExW(key, L"Day_0", nullptr, &type, buffer.data(), &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(size, needed);
        EXPECT_EQ(type, REG_SZ);
        // A refused query leaves the buffer wholly untouched, with no partial text; the 16 spare
        // bytes catch a write past the end.
        EXPECT_EQ(buffer, std::vector<BYTE>(needed + 16, 0xAB));
    }
    std::vector<BYTE> buffer(needed + 16, 0xAB);
    size = needed;
    EXPECT_EQ(RegQueryValueExW(key, L"Day_0", nullptr, nullptr, buffer.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    wchar_t text[10];
    std::memcpy(text, buffer.data(), sizeof text);
    EXPECT_EQ(std::wstring(text), L"26/7/1975");
    EXPECT_EQ(std::vector<BYTE>(buffer.begin() + needed, buffer.end()),
              std::vector<BYTE>(16, 0xAB));

    size = needed;
    EXPECT_EQ(RegQueryValueExW(key, L"Absent", nullptr, nullptr, buffer.data(), &size),
              ERROR_FILE_NOT_FOUND);
    // A non-null reserved argument is refused, and so is a buffer passed without a size, because
    // its capacity would be unknown.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Day_0", &reserved, nullptr, buffer.data(), &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, L"Day_0", nullptr, nullptr, buffer.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// The settings' reader: a zeroed 256-character buffer and a limit of 128 characters, so 127
// characters and the terminator are the most a value can hold.
TEST_F(RegistryTest, TheSettingsLimitIsInCharacters) {
    for (std::size_t length : {std::size_t{127}, std::size_t{128}}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(Write(L"v", std::wstring(length, L'7')), ERROR_SUCCESS);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
        WCHAR buffer[256] = {};
        // The size argument counts bytes. With a four-byte WCHAR the limit is 512: 127 characters
        // and the terminator fill it exactly, while 128 and the terminator need 516.
        DWORD size = 128 * sizeof(WCHAR);
        LONG rc =
            RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (length == 127) {
            EXPECT_EQ(rc, ERROR_SUCCESS);
            EXPECT_EQ(std::wstring(buffer), std::wstring(127, L'7'));
        } else {
            EXPECT_EQ(rc, ERROR_MORE_DATA);
            // On refusal the zeroed buffer stays zeroed, so a reader that ignores the result sees
            // empty text and not a cut-off value.
            EXPECT_EQ(buffer[0], 0);
        }
    }
}

TEST_F(RegistryTest, TextSizesCountWholeCharacters) {
    HKEY key = Create(kKey);
    const wchar_t text[] = L"abc\0def";
    struct Case {
        DWORD size;
        std::wstring expected;
    };
    // With a four-byte WCHAR the sizes are 0, 8, 11 and 32 bytes. Eleven bytes hold two whole
    // characters and three bytes of a third, which are dropped.
    const Case cases[] = {
        {0, L""},
        {2 * sizeof(WCHAR), L"ab"},                 // no terminator given
        {2 * sizeof(WCHAR) + 3, L"ab"},             // a partial character is ignored
        {static_cast<DWORD>(sizeof text), L"abc"},  // the text ends at its first NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(RegSetValueExW(key, L"t", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), c.size),
                  ERROR_SUCCESS);
        EXPECT_EQ(Read(L"t"), c.expected);
    }
    // A lone surrogate is no valid character and has no encoding in the file, so the text is
    // refused instead of being stored altered.
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(RegSetValueExW(key, L"t", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad),
              ERROR_INVALID_PARAMETER);
    // Data may be 4096 bytes at most, that size included. A null pointer with a non-zero size is
    // refused as well.
    std::vector<BYTE> big(4097);
    EXPECT_EQ(RegSetValueExW(key, L"t", 0, REG_BINARY, big.data(), 4097), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, L"t", 0, REG_BINARY, big.data(), 4096), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"t", 0, REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AQuerySeesAnEditMadeWhileTheKeyIsOpen) {
    ASSERT_EQ(Write(L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Replaces the file behind the open handle. The query must return the new text, so a handle
    // can't keep values from the time it was opened.
    WriteFile(
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n\"Day_0\"=\"9/9/1999\"\n");
    WCHAR buffer[32] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueExW(key, L"Day_0", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer), L"9/9/1999");
    RegCloseKey(key);
}

}  // namespace
