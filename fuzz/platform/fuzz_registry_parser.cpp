// The registry file parser over any bytes. For a file it can read: writing it back gives the
// same bytes, and an edit changes only the value it writes, which then reads back as written.
// Value names compare without ASCII case, so a write in another case lands on the file's line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/reg_file.h"

using namespace platform::registry;

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Keyed by folded key and folded name: one entry per value as the calls see it.
using Values = std::map<std::pair<std::string, std::string>, Value>;

Values Visible(const Document& document) {
    Values values;
    for (const Line& line : document.lines) {
        if (line.kind == Line::Kind::Value && line.ours) {
            const Value* v = FindValue(document, line.key, line.name);
            values[{line.key, FoldKey(line.name)}] = *v;
        }
    }
    return values;
}

// The line a look-up reads: the last one for the name, in any case.
const Line* LastLine(const Document& document, const std::string& key, const std::string& name) {
    const Line* found = nullptr;
    for (const Line& line : document.lines) {
        if (line.kind == Line::Kind::Value && line.ours && line.key == key &&
            FoldKey(line.name) == FoldKey(name)) {
            found = &line;
        }
    }
    return found;
}

std::string SwapCase(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// An edit touches one place: every old line is still there, in order, but for at most one
// replaced line; new lines stand in one run (and a header at the top when there was none).
void CheckOneEdit(const Document& before, const Document& after) {
    auto has = [](const Document& d) {
        for (const Line& line : d.lines) {
            if (line.kind == Line::Kind::Header) {
                return true;
            }
        }
        return false;
    };
    std::size_t skip = (!has(before) && has(after)) ? 2 : 0;
    Check(after.lines.size() >= before.lines.size() + skip);
    const std::size_t n = before.lines.size();
    const std::size_t m = after.lines.size() - skip;
    auto text = [&](std::size_t i) -> const std::string& { return after.lines[skip + i].text; };
    std::size_t prefix = 0;
    while (prefix < n && before.lines[prefix].text == text(prefix)) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < n - prefix && before.lines[n - 1 - suffix].text == text(m - 1 - suffix)) {
        ++suffix;
    }
    Check(prefix + suffix + 1 >= n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseResult parsed = Parse(text);
    if (parsed.found != platform::RegistryStoreStatus::Found::Readable) {
        return 0;
    }
    Document& document = parsed.document;
    Check(Serialize(document) == text);
    for (const Line& line : document.lines) {
        Check(line.text.size() <= kMaxLineBytes || line.kind == Line::Kind::Other ||
              line.kind == Line::Kind::Section);
        if (line.kind == Line::Kind::Value && !line.value.overLong) {
            Check(ValidValue(line.value));
        }
    }

    // Write into a key and name the file already has, if any, with the name's case swapped.
    std::string key = "software\\talvin\\wavecycle";
    std::string name = "Day_0";
    for (const Line& line : document.lines) {
        if (line.kind == Line::Kind::Value && line.ours) {
            key = line.key;
            name = SwapCase(line.name);
            break;
        }
    }
    Value value;
    std::size_t tail = size < 24 ? size : 24;
    switch (size % 3) {
        case 0:
            value.type = REG_SZ;
            for (std::size_t i = size - tail; i < size; ++i) {
                if (data[i] != 0) {
                    value.text.push_back(static_cast<wchar_t>(data[i]));
                }
            }
            break;
        case 1:
            value.type = REG_DWORD;
            value.bytes.assign(data + size - (tail < 4 ? tail : 4), data + size);
            break;
        default:
            value.type = static_cast<DWORD>(size % 11);
            value.type = value.type == REG_SZ ? REG_BINARY : value.type;
            value.bytes.assign(data + size - tail, data + size);
            break;
    }
    Check(ValidValue(value));

    Values before = Visible(document);
    Document original = document;
    const Line* existing = LastLine(original, key, name);
    SetValue(document, key, name, value);
    CheckOneEdit(original, document);
    if (existing != nullptr) {
        // That value's line is rewritten in place, its name as the file spells it.
        Check(document.lines.size() == original.lines.size());
        const Line* written = LastLine(document, key, name);
        Check(written != nullptr && written->name == existing->name);
    }
    Document set = document;
    CreateKey(document, "Software\\Fuzz");
    CheckOneEdit(set, document);
    ParseResult again = Parse(Serialize(document));
    Check(again.found == platform::RegistryStoreStatus::Found::Readable);
    const Value* found = FindValue(again.document, key, name);
    Check(found != nullptr && *found == value);
    Check(KeyExists(again.document, "software\\fuzz"));
    Values after = Visible(again.document);
    for (const auto& [where, v] : before) {
        if (where != std::make_pair(key, FoldKey(name))) {
            Check(after.count(where) == 1 && after.at(where) == v);
        }
    }
    return 0;
}
