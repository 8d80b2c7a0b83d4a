/*
 * Parses the text of a REGEDIT4 file into lines, looks keys and values up in them, edits them and
 * joins them into text again. Parse keeps each line's own bytes and marks as `ours` the sections
 * and values it understood; the rest is carried along so that Serialize gives it back. KeyExists
 * and FindValue expect a key already folded by FoldKey, while CreateKey and SetValue take the path
 * as it is to be written and fold it themselves. Both edits tell by their result whether the
 * document changed, and add a header and section where these are missing.
 */
#include "platform/registry/reg_file.h"

#include <cstdio>
#include <cstring>

#include "platform/utf8.h"

namespace platform::registry {
namespace {

static_assert(sizeof(WCHAR) == 4, "text values count 4-byte characters");

constexpr std::size_t kCharBytes = sizeof(WCHAR);

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

// Folds ASCII letters and nothing else, so the bytes of a multi-byte UTF-8 character pass
// unchanged and a folded name keeps its length. Names that differ in the case of "É" stay two
// names.
char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 1 to 8 hex digits, the whole of s.
bool ParseHex32(std::string_view s, DWORD& out) {
    // Eight digits fill the 32 bits exactly; a ninth would push the first one out. `out` is
    // written on success only.
    if (s.empty() || s.size() > 8) {
        return false;
    }
    DWORD v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) {
            return false;
        }
        v = (v << 4) | static_cast<DWORD>(d);
    }
    out = v;
    return true;
}

bool IsControl(std::uint32_t c) {
    return c < 0x20 || c == 0x7F;
}

// A name or key name: 1 (or 0 for a value name) to kMaxNameChars characters, no controls.
bool ValidName(std::string_view utf8, bool allowEmpty) {
    std::wstring chars;
    if (!detail::DecodeUtf8(utf8, chars, detail::Utf8Mode::Strict)) {
        return false;
    }
    if ((chars.empty() && !allowEmpty) || chars.size() > kMaxNameChars) {
        return false;
    }
    for (wchar_t c : chars) {
        if (IsControl(static_cast<std::uint32_t>(c))) {
            return false;
        }
    }
    return true;
}

// A quoted string at s[pos] with the format's two escapes; pos ends past the closing quote.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    // The input "a\"b" gives a"b and leaves pos at 6. A backslash before anything but a backslash
    // or a quote fails the string, as does a missing closing quote; pos then stays where it was.
    if (pos >= s.size() || s[pos] != '"') {
        return false;
    }
    out.clear();
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                return false;
            }
            ++i;
            c = s[i];
        }
        out.push_back(c);
    }
    return false;
}

void AppendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHexBytes(std::string& out, const std::vector<BYTE>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out.push_back(',');
        }
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
}

bool TextFitsCap(std::size_t chars) {
    // Strictly less leaves room for the closing NUL: a cap of 16 bytes would hold three 4-byte
    // characters and the NUL.
    return chars < kMaxDataBytes / kCharBytes;
}

// The device keeps REG_SZ data as UTF-16 little-endian, so that is what "hex(1):" holds.
std::vector<BYTE> EncodeUtf16Le(const std::wstring& text) {
    std::vector<BYTE> out;
    auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    };
    for (wchar_t w : text) {
        auto c = static_cast<std::uint32_t>(w);
        // Above 0xFFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which splits
        // into 0xD83D and 0xDE00 and is stored as 3D D8 00 DE.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    put(0);
    return out;
}

// REG_SZ semantics: the text ends at the first NUL, or at the end of the data.
bool DecodeUtf16Le(const std::vector<BYTE>& bytes, std::wstring& out) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t u = bytes[i] | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
        if (u == 0) {
            break;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high half needs the two bytes of its low half as well; a lone half of either kind
            // makes the data unreadable.
            if (i + 3 >= bytes.size()) {
                return false;
            }
            std::uint32_t low = bytes[i + 2] | (static_cast<std::uint32_t>(bytes[i + 3]) << 8);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // The reverse of EncodeUtf16Le: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which
            // is 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return true;
}

bool HasControl(const std::wstring& text) {
    for (wchar_t c : text) {
        if (IsControl(static_cast<std::uint32_t>(c))) {
            return true;
        }
    }
    return false;
}

// The data of a value line after "=": text, dword or hex. `more` supplies continuation lines
// of a hex list (lines ending in a backslash), as regedit wraps long ones.
template <typename More>
bool ParseData(std::string_view data, More&& more, Value& value) {
    // The first character or the prefix picks the form. A failure can leave `value` half filled,
    // which is why Parse replaces it with an empty one.
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        std::string utf8;
        if (!ParseQuoted(data, pos, utf8) || !Trim(data.substr(pos)).empty()) {
            return false;
        }
        value.type = REG_SZ;
        if (!detail::DecodeUtf8(utf8, value.text, detail::Utf8Mode::Strict)) {
            return false;
        }
        // Text over the cap still counts as read, but without its data: the flag makes ValidValue
        // refuse it and SetValue replace it.
        value.overLong = !TextFitsCap(value.text.size());
        if (value.overLong) {
            value.text.clear();
        }
        return true;
    }
    if (data.size() >= 6 && EqualsFolded(data.substr(0, 6), "dword:")) {
        DWORD number = 0;
        if (!ParseHex32(Trim(data.substr(6)), number)) {
            return false;
        }
        value.type = REG_DWORD;
        value.bytes.resize(sizeof number);
        std::memcpy(value.bytes.data(), &number, sizeof number);
        return true;
    }
    if (data.size() < 4 || !EqualsFolded(data.substr(0, 3), "hex")) {
        return false;
    }
    std::size_t colon = data.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // What stands between "hex" and the colon: nothing means REG_BINARY, "(7)" means type 7, and
    // "()" fails for want of a digit.
    std::string_view kind = data.substr(3, colon - 3);
    if (kind.empty()) {
        value.type = REG_BINARY;
    } else if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
               !ParseHex32(kind.substr(1, kind.size() - 2), value.type)) {
        return false;
    }
    std::string list(TrimRight(data.substr(colon + 1)));
    while (!list.empty() && list.back() == '\\') {
        // The backslash goes and the next line is joined on: "01,02,\" and "  03" become
        // "01,02,03". If that line ends in a backslash too, the loop goes round again; without a
        // further line the whole value fails.
        list.pop_back();
        std::string_view next;
        if (!more(next)) {
            return false;
        }
        list.append(Trim(next));
        while (!list.empty() && IsSpace(list.back())) {
            list.pop_back();
        }
    }
    std::string_view rest = Trim(list);
    std::size_t count = 0;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view item = Trim(rest.substr(0, comma));
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
            return false;
        }
        // Past the cap items are still counted and checked but no longer stored, so a syntax error
        // further on still fails the line and the bytes stay bounded.
        if (++count <= kMaxDataBytes) {
            value.bytes.push_back(static_cast<BYTE>(HexDigit(item[0]) * 16 + HexDigit(item[1])));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest = rest.substr(comma + 1);
        if (Trim(rest).empty()) {
            return false;  // a trailing comma
        }
    }
    if (count > kMaxDataBytes) {
        value.overLong = true;
        value.bytes.clear();
        return true;
    }
    // Text in byte form is turned into the same shape as quoted text, so that SetValue's
    // comparison can find equal values equal however the file spells them.
    if (value.type == REG_SZ) {
        std::wstring text;
        if (!DecodeUtf16Le(value.bytes, text)) {
            return false;
        }
        value.bytes.clear();
        value.overLong = !TextFitsCap(text.size());
        if (!value.overLong) {
            value.text = std::move(text);
        }
    }
    return true;
}

// Tells whether a line can carry on a hex list. Without this test a stray backslash at the end of
// a list would draw the next value or section into it.
bool IsContinuation(std::string_view s) {
    s = Trim(s);
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (HexDigit(c) < 0 && c != ',' && c != '\\' && !IsSpace(c)) {
            return false;
        }
    }
    return true;
}

// One line as views into the text given to Parse, which must outlive them.
struct Physical {
    std::string_view text;
    std::string_view ending;
};

// "a\r\nb" becomes "a" with the ending "\r\n" and "b" with none. A CR without a newline after it
// stays in the text, and a final newline adds no empty line.
std::vector<Physical> SplitLines(std::string_view text) {
    std::vector<Physical> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        std::size_t end = nl;
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back({text.substr(start, end - start), text.substr(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

std::string SectionText(std::string_view keyPath) {
    std::string s = "[";
    s += kRootName;
    if (!keyPath.empty()) {
        s += '\\';
        s += keyPath;
    }
    s += ']';
    return s;
}

// Chooses from the type a written form that ParseData can read; an empty name is the default
// value, written as "@".
std::string ValueText(std::string_view name, const Value& value) {
    std::string s;
    if (name.empty()) {
        s = "@";
    } else {
        AppendQuoted(s, name);
    }
    s += '=';
    if (value.type == REG_SZ && !HasControl(value.text)) {
        std::string utf8;
        detail::EncodeUtf8(value.text, utf8, detail::Utf8Mode::Strict);
        AppendQuoted(s, utf8);
    } else if (value.type == REG_SZ) {
        // A line break cannot stand inside quotes; the device's own byte form can.
        s += "hex(1):";
        AppendHexBytes(s, EncodeUtf16Le(value.text));
    } else if (value.type == REG_DWORD && value.bytes.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, value.bytes.data(), sizeof number);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(number));
        s += buffer;
    } else {
        // Other types come here, and so does a REG_DWORD that is not four bytes long: it is
        // written as "hex(4):", which keeps its odd length.
        if (value.type == REG_BINARY) {
            s += "hex:";
        } else {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
            s += buffer;
        }
        AppendHexBytes(s, value.bytes);
    }
    return s;
}

bool IsBlank(const Line& line) {
    return Trim(line.text).empty();
}

// Puts the header and a blank line in front when no line is a header. That moves every index up by
// two, so AppendSection calls this before it takes any position.
void EnsureHeader(Document& document) {
    for (const Line& line : document.lines) {
        if (line.kind == Line::Kind::Header) {
            return;
        }
    }
    Line header;
    header.kind = Line::Kind::Header;
    header.text = kHeader;
    header.ending = document.newline;
    Line blank;
    blank.ending = document.newline;
    document.lines.insert(document.lines.begin(), {header, blank});
}

void InsertLine(Document& document, std::size_t pos, Line line) {
    // The last line of a file may lack an ending; without one given here, the new line would run
    // on in it.
    if (pos > 0 && document.lines[pos - 1].ending.empty()) {
        // A last line ending in a bare CR must keep it: "\n" alone would make it an ending.
        Line& last = document.lines[pos - 1];
        last.ending = (!last.text.empty() && last.text.back() == '\r') ? "\r\n" : document.newline;
    }
    line.ending = document.newline;
    document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(pos),
                          std::move(line));
}

std::size_t AppendSection(Document& document, std::string_view keyPath) {
    EnsureHeader(document);
    // One blank line sets the section apart, unless the last line is blank already, as it is right
    // after a header was added to an empty document.
    if (!document.lines.empty() && !IsBlank(document.lines.back())) {
        InsertLine(document, document.lines.size(), Line{});
    }
    Line section;
    section.kind = Line::Kind::Section;
    section.text = SectionText(keyPath);
    section.ours = true;
    section.key = FoldKey(keyPath);
    InsertLine(document, document.lines.size(), std::move(section));
    return document.lines.size() - 1;
}

}  // namespace

bool ValidKeyPath(std::string_view utf8Path) {
    if (utf8Path.empty()) {
        return true;
    }
    std::wstring chars;
    if (!detail::DecodeUtf8(utf8Path, chars, detail::Utf8Mode::Strict) ||
        chars.size() > kMaxKeyPathChars) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t slash = utf8Path.find('\\', start);
        // When no backslash is left, `slash - start` still reaches past the rest, and substr stops
        // at the end. A leading, trailing or doubled backslash gives an empty part, which
        // ValidName refuses.
        if (!ValidName(utf8Path.substr(start, slash - start), false)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::string FoldKey(std::string_view utf8Path) {
    std::string folded(utf8Path);
    for (char& c : folded) {
        c = FoldChar(c);
    }
    return folded;
}

bool ValidValueName(std::string_view utf8Name) {
    return ValidName(utf8Name, true);
}

bool ValidValue(const Value& value) {
    if (value.overLong) {
        return false;
    }
    if (value.type != REG_SZ) {
        return value.bytes.size() <= kMaxDataBytes;
    }
    for (wchar_t c : value.text) {
        // A NUL would end the text early when its byte form is read back, so it is refused rather
        // than cut.
        if (c == 0 || !detail::IsCodePoint(static_cast<std::uint32_t>(c))) {
            return false;
        }
    }
    return TextFitsCap(value.text.size());
}

ParseResult Parse(std::string_view text) {
    ParseResult result;
    // Every return is of `result`, so that it is built in place.
    const auto unreadable = [&result](const char* reason) {
        result.found = RegistryStoreStatus::Found::Unreadable;
        // Drops the lines read so far, so an unreadable result carries no partial document that
        // could be written back.
        result.document = Document{};
        result.reason = reason;
    };
    if (text.size() > kMaxFileBytes) {
        unreadable("not a registry file (larger than 1 MiB)");
        return result;
    }
    // Another registry editor's export, in UTF-16: named as such, not as a file of NUL bytes.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        unreadable(
            "not a UTF-8 registry file (it is UTF-16 text, as another registry editor exports "
            "it)");
        return result;
    }
    if (text.find('\0') != std::string_view::npos) {
        unreadable("not a registry file (it holds a NUL byte)");
        return result;
    }
    std::vector<Physical> physical = SplitLines(text);
    Document& document = result.document;
    // The first ending in the file sets the one for lines added later, so a CRLF file goes on with
    // CRLF; with no ending at all the document's own default stays.
    for (const Physical& p : physical) {
        if (!p.ending.empty()) {
            document.newline = std::string(p.ending);
            break;
        }
    }

    bool headerSeen = false;
    bool inOurs = false;
    std::string key;
    std::wstring scratch;
    for (std::size_t i = 0; i < physical.size(); ++i) {
        Line line;
        line.text = physical[i].text;
        line.ending = physical[i].ending;
        std::string_view content = physical[i].text;
        // A byte order mark is skipped for reading only; line.text still has it, so Serialize
        // writes it back.
        if (i == 0 && content.substr(0, 3) == "\xEF\xBB\xBF") {
            content.remove_prefix(3);
        }
        std::string_view trimmed = Trim(content);
        if (!headerSeen) {
            if (trimmed == kHeader) {
                line.kind = Line::Kind::Header;
                headerSeen = true;
            } else if (!trimmed.empty() && trimmed.front() != ';') {
                unreadable("not a registry file (it does not begin with REGEDIT4)");
                return result;
            }
            document.lines.push_back(std::move(line));
            continue;
        }
        // A line that is too long or not valid UTF-8 is kept as text and not interpreted, though
        // an opening bracket at its start still ends the section above.
        bool readable = content.size() <= kMaxLineBytes &&
                        detail::DecodeUtf8(content, scratch, detail::Utf8Mode::Strict);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // Every bracketed line starts a new section, so values under a header we cannot
            // read never join the section above it.
            line.kind = Line::Kind::Section;
            inOurs = false;
            if (readable && trimmed.back() == ']') {
                std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
                std::size_t slash = inner.find('\\');
                std::string_view root = inner.substr(0, slash);
                std::string_view path =
                    slash == std::string_view::npos ? std::string_view{} : inner.substr(slash + 1);
                // The root alone is accepted, and so is the root with a path; the root with a bare
                // backslash after it is not, nor is another root. `inOurs` then stays false and
                // the values below stay plain text.
                if (EqualsFolded(root, kRootName) &&
                    (slash == std::string_view::npos || !path.empty()) && ValidKeyPath(path)) {
                    inOurs = true;
                    key = FoldKey(path);
                    line.ours = true;
                    line.key = key;
                }
            }
        } else if (readable && inOurs && !trimmed.empty() &&
                   (trimmed.front() == '"' || trimmed.front() == '@')) {
            std::string name;
            std::size_t pos = 0;
            bool ok = true;
            if (trimmed.front() == '@') {
                pos = 1;
            } else {
                // The default value is spelled "@" here; an empty quoted name is refused, so there
                // is one spelling for it.
                ok = ParseQuoted(trimmed, pos, name) && !name.empty() && ValidValueName(name);
            }
            std::string_view rest = ok ? TrimLeft(trimmed.substr(pos)) : std::string_view{};
            ok = ok && !rest.empty() && rest.front() == '=';
            // `next` runs ahead of `i` while ParseData takes continuation lines. `i` follows only
            // when the value was read, so after a failure those lines are looked at again one by
            // one.
            std::size_t next = i + 1;
            std::string joined = line.text;
            std::string_view lastEnding = line.ending;
            auto more = [&](std::string_view& out) {
                // Refuses at the end of the file, at a line that cannot belong to a hex list and
                // where the joined text would pass the line limit; ParseData then fails the value.
                if (next >= physical.size() || lastEnding.empty() ||
                    !IsContinuation(physical[next].text) ||
                    joined.size() + physical[next].text.size() > kMaxLineBytes) {
                    return false;
                }
                joined += lastEnding;
                joined += physical[next].text;
                lastEnding = physical[next].ending;
                out = physical[next].text;
                ++next;
                return true;
            };
            if (ok && ParseData(TrimLeft(rest.substr(1)), more, line.value)) {
                line.kind = Line::Kind::Value;
                line.ours = true;
                line.key = key;
                line.name = std::move(name);
                line.text = std::move(joined);
                line.ending = std::string(lastEnding);
                i = next - 1;
            } else {
                // The line stays in the document as plain text that no lookup finds; setting the
                // same name adds a line of its own.
                line.value = Value{};
            }
        }
        document.lines.push_back(std::move(line));
    }
    // Without a header, blank lines and comments only: an empty store; the header comes with
    // the first write.
    return result;
}

std::string Serialize(const Document& document) {
    std::size_t total = 0;
    for (const Line& line : document.lines) {
        total += line.text.size() + line.ending.size();
    }
    std::string out;
    out.reserve(total);
    for (const Line& line : document.lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

bool KeyExists(const Document& document, std::string_view foldedKey) {
    if (foldedKey.empty()) {
        return true;
    }
    for (const Line& line : document.lines) {
        if (line.kind != Line::Kind::Section || !line.ours) {
            continue;
        }
        std::string_view k = line.key;
        // A section also stands for the keys above it: `a\b` makes `a` exist, while `ab` does not,
        // because the character after the match must be a backslash.
        if (k == foldedKey ||
            (k.size() > foldedKey.size() && k.substr(0, foldedKey.size()) == foldedKey &&
             k[foldedKey.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

const Value* FindValue(const Document& document, std::string_view foldedKey,
                       std::string_view name) {
    const Value* found = nullptr;
    for (const Line& line : document.lines) {
        if (line.kind == Line::Kind::Value && line.ours && line.key == foldedKey &&
            EqualsFolded(line.name, name)) {
            // No break: of several lines for one name the last wins. The pointer leads into
            // document.lines, so it may not survive a change to them.
            found = &line.value;
        }
    }
    return found;
}

bool CreateKey(Document& document, std::string_view keyPath) {
    if (KeyExists(document, FoldKey(keyPath))) {
        return false;
    }
    AppendSection(document, keyPath);
    return true;
}

bool SetValue(Document& document, std::string_view keyPath, std::string_view name,
              const Value& value) {
    // The checks ValidKeyPath, ValidValueName and ValidValue are not made here, so they are up to
    // the caller.
    std::string folded = FoldKey(keyPath);
    Line* existing = nullptr;
    std::size_t section = document.lines.size();
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        Line& line = document.lines[i];
        if (!line.ours || line.key != folded) {
            continue;
        }
        if (line.kind == Line::Kind::Value && EqualsFolded(line.name, name)) {
            // The last match is kept, for values and sections alike, so the line rewritten is the
            // one FindValue returns.
            existing = &line;
        } else if (line.kind == Line::Kind::Section) {
            section = i;
        }
    }
    if (existing != nullptr) {
        // The same value in a hand-written form (say dword:1f) stays as it was written.
        if (!existing->value.overLong && existing->value == value) {
            return false;
        }
        // The name as the file spells it: a hand edit's "day_0" stays "day_0".
        existing->text = ValueText(existing->name, value);
        existing->value = value;
        return true;
    }
    if (section == document.lines.size()) {
        section = AppendSection(document, keyPath);
    }
    // After the section's last value, so blank lines and comments below it stay below it.
    std::size_t pos = section + 1;
    // With a section at 4, values at 5 and 7 and a comment at 8, the new line goes in at 8. A
    // value that Parse could not read does not count here.
    for (std::size_t i = section + 1;
         i < document.lines.size() && document.lines[i].kind != Line::Kind::Section; ++i) {
        if (document.lines[i].kind == Line::Kind::Value) {
            pos = i + 1;
        }
    }
    Line line;
    line.kind = Line::Kind::Value;
    line.text = ValueText(name, value);
    line.ours = true;
    line.key = folded;
    line.name = std::string(name);
    line.value = value;
    InsertLine(document, pos, std::move(line));
    return true;
}

}  // namespace platform::registry
