// The registry file as a list of lines. Parsing never drops or rewrites a line: every line keeps
// its original text and ending, and an edit replaces or inserts only the line of the value it
// writes, so a hand-edited file survives line for line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coredll.h"
#include "platform/registry_store.h"

namespace platform::registry {

// Caps. Every line this store writes fits kMaxLineBytes (a name of kMaxNameChars characters,
// each four bytes of UTF-8, and kMaxDataBytes of data as "hex(n):xx," take about 13 KB), so
// anything longer was made by hand and is kept without being read.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;
inline constexpr std::size_t kMaxNameChars = 255;     // a value name, or one key name
inline constexpr std::size_t kMaxKeyPathChars = 512;  // a whole key path below the root
// A value's data in the calls' units: REG_SZ counts sizeof(WCHAR) bytes a character, its
// terminator included, so a text holds at most 1023 characters.
inline constexpr std::size_t kMaxDataBytes = 4096;

inline constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
inline constexpr std::string_view kHeader = "REGEDIT4";

struct Value {
    DWORD type = REG_NONE;
    std::wstring text;        // REG_SZ
    std::vector<BYTE> bytes;  // every other type; REG_DWORD holds its four native bytes
    bool overLong = false;    // present in the file but past a cap: reads as absent

    bool operator==(const Value&) const = default;
};

struct Line {
    enum class Kind { Other, Header, Section, Value };
    Kind kind = Kind::Other;
    std::string text;    // as read: physical lines of a continued value joined with their endings
    std::string ending;  // "\n", "\r\n", or "" for a last line without one
    // Section: whether it names a key of ours (a valid HKEY_CURRENT_USER path); Value: whether
    // the section it stands in does. Lines outside our keys are kept but never looked at.
    bool ours = false;
    std::string key;   // folded key path of the section (ours only)
    std::string name;  // Value: its name in UTF-8, "" for the default value "@"
    Value value;
};

struct Document {
    std::vector<Line> lines;
    std::string newline = "\n";  // the ending new lines get: the file's own
};

// A whole file's text as a store: Readable with its document, or Unreadable with why. (The
// other two words on what is at the path come from opening the file, not from its text.)
struct ParseResult {
    RegistryStoreStatus::Found found = RegistryStoreStatus::Found::Readable;
    Document document;  // Readable only
    std::string reason;
};

// Splits and reads a whole file. A file that is not text (too big, UTF-16, NUL bytes) or whose
// first line (after blank and comment lines) is not "REGEDIT4" is not readable; an empty file is.
ParseResult Parse(std::string_view text);
std::string Serialize(const Document& document);

// Key paths: components split at backslashes, each 1 to kMaxNameChars characters, no control
// characters, kMaxKeyPathChars in all. An empty path is the root itself.
bool ValidKeyPath(std::string_view utf8Path);
std::string FoldKey(std::string_view utf8Path);  // ASCII case folding, as keys compare
bool ValidValueName(std::string_view utf8Name);
// Whether a value fits the caps (and, for text, can be written at all).
bool ValidValue(const Value& value);

bool KeyExists(const Document& document, std::string_view foldedKey);
// Value names compare with the same ASCII case folding as key names. The last line for the
// name in the key's sections wins, as when a file is imported.
const Value* FindValue(const Document& document, std::string_view foldedKey, std::string_view name);

// Edits. Each returns whether the document changed. SetValue rewrites the line FindValue
// would read, keeping its spelling of the name, or adds a line when there is none.
bool CreateKey(Document& document, std::string_view keyPath);
bool SetValue(Document& document, std::string_view keyPath, std::string_view name,
              const Value& value);

}  // namespace platform::registry
