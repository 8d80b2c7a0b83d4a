// The registry calls over the REGEDIT4 store. HKEY_CURRENT_USER is the only root.
//
// Sizes: the calls count bytes as the device does, but a character here is sizeof(WCHAR) = 4
// bytes, not the device's 2. A REG_SZ of n characters therefore takes (n + 1) * 4 bytes with
// its terminator, both when it is set (size / 4 whole characters are taken, up to the first
// NUL; a trailing partial character is ignored) and when it is queried (the size needed and
// returned). Callers compute sizes with sizeof(WCHAR), so a limit they express in characters
// stays the same limit. Other types are bytes as given.
//
// Every call reads the file afresh (an open, a query), so a hand edit or a value another
// process wrote is seen at once; nothing of the file is cached between calls, except inside
// the calling thread's write batch or read snapshot (platform/registry_store.h), whose calls
// all see one read of the file.

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/coredll.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/store_batch.h"
#include "platform/registry/store_paths.h"
#include "platform/registry/store_result.h"
#include "platform/utf8.h"

namespace platform::registry {
namespace {

struct OpenKey {
    std::string path;  // UTF-8, as the caller spelt it; "" for the root
    REGSAM access = 0;
    StorePaths paths;  // fixed when the key is opened
};

// Handles are counters shifted left, never reused, so a closed handle stays invalid.
std::mutex g_keysMutex;
std::unordered_map<std::uintptr_t, OpenKey> g_keys;
std::uintptr_t g_nextKey = 1;

HKEY NewHandle(OpenKey key) {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    std::uintptr_t id = g_nextKey++ << 4;
    g_keys.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
}

StoreResult Lookup(HKEY handle, OpenKey& key) {
    if (handle == HKEY_CURRENT_USER) {
        key = OpenKey{};
        key.access = KEY_ALL_ACCESS;
        return ResolveStorePaths(key.paths);
    }
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = g_keys.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == g_keys.end()) {
        return ERROR_INVALID_HANDLE;
    }
    key = it->second;
    return {};
}

// Reads at most `limit` characters of a wide string; false when it is longer or not text.
bool WideToUtf8(LPCWSTR in, std::size_t limit, std::string& out) {
    out.clear();
    if (in == nullptr) {
        return true;
    }
    std::size_t n = 0;
    while (in[n] != 0) {
        if (++n > limit) {
            return false;
        }
    }
    return detail::EncodeUtf8(std::wstring_view(in, n), out, detail::Utf8Mode::Strict);
}

// The path of a subkey below an open key. One trailing backslash is allowed.
LONG SubKeyPath(const OpenKey& parent, LPCWSTR subKey, std::string& path) {
    std::string sub;
    if (!WideToUtf8(subKey, kMaxKeyPathChars + 1, sub)) {
        return ERROR_INVALID_NAME;
    }
    if (!sub.empty() && sub.back() == '\\') {
        sub.pop_back();
    }
    path = parent.path;
    if (!sub.empty()) {
        path += path.empty() ? "" : "\\";
        path += sub;
    }
    return ValidKeyPath(path) ? ERROR_SUCCESS : ERROR_INVALID_NAME;
}

LONG ValueName(LPCWSTR valueName, std::string& name) {
    if (!WideToUtf8(valueName, kMaxNameChars, name) || !ValidValueName(name)) {
        return ERROR_INVALID_NAME;
    }
    return ERROR_SUCCESS;
}

// The size a value takes in the calls' units.
DWORD DataSize(const Value& value) {
    if (value.type == REG_SZ) {
        return static_cast<DWORD>((value.text.size() + 1) * sizeof(WCHAR));
    }
    return static_cast<DWORD>(value.bytes.size());
}

StoreResult CreateOrOpen(HKEY key, LPCWSTR subKey, REGSAM desired, bool create, PHKEY result,
                         LPDWORD disposition) {
    OpenKey parent;
    StoreResult found = Lookup(key, parent);
    if (!found.Ok()) {
        return found;
    }
    OpenKey child;
    child.access = desired;
    child.paths = parent.paths;
    if (LONG rc = SubKeyPath(parent, subKey, child.path); rc != ERROR_SUCCESS) {
        return rc;
    }
    Document scratch;
    const Document* document = nullptr;
    StoreResult loaded = LoadStore(child.paths, scratch, document);
    if (!loaded.Ok()) {
        return loaded;
    }
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    if (!KeyExists(*document, FoldKey(child.path))) {
        if (!create) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Checked again under the lock: another process may have made it meanwhile.
        StoreResult updated = UpdateStore(child.paths, [&](Document& current) {
            const bool changed = CreateKey(current, child.path);
            outcome = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
            return changed;
        });
        if (!updated.Ok()) {
            return updated;
        }
    }
    *result = NewHandle(std::move(child));
    if (disposition != nullptr) {
        *disposition = outcome;
    }
    return {};
}

// No exception leaves a call: allocation failure becomes an error code.
template <typename F>
auto Guarded(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_DATA;
    }
}

}  // namespace
}  // namespace platform::registry

using namespace platform::registry;

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR /*keyClass*/, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES /*attributes*/, PHKEY result,
                     LPDWORD disposition) {
    if (result == nullptr) {
        return EndWriteCall(ERROR_INVALID_PARAMETER);
    }
    *result = nullptr;
    // Every key here is kept on disk; there are no volatile keys.
    if (reserved != 0 || options != REG_OPTION_NON_VOLATILE) {
        return EndWriteCall(ERROR_INVALID_PARAMETER);
    }
    return EndWriteCall(
        Guarded([&] { return CreateOrOpen(key, subKey, desired, true, result, disposition); }));
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    if (options != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&] { return CreateOrOpen(key, subKey, desired, false, result, nullptr); })
        .Code();
}

namespace {

// The open key behind a handle, checked for the access a value call needs, and the value's
// name as the store keeps it.
StoreResult LookupValue(HKEY key, REGSAM need, LPCWSTR valueName, OpenKey& open,
                        std::string& name) {
    StoreResult found = Lookup(key, open);
    if (!found.Ok()) {
        return found;
    }
    if ((open.access & need) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return ValueName(valueName, name);
}

}  // namespace

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
    if (reserved != 0 || (data == nullptr && size != 0) || size > kMaxDataBytes) {
        return EndWriteCall(ERROR_INVALID_PARAMETER);
    }
    return EndWriteCall(Guarded([&]() -> StoreResult {
        OpenKey open;
        std::string name;
        StoreResult found = LookupValue(key, KEY_SET_VALUE, valueName, open, name);
        if (!found.Ok()) {
            return found;
        }
        Value value;
        value.type = type;
        if (type == REG_SZ) {
            std::size_t chars = size / sizeof(WCHAR);
            for (std::size_t i = 0; i < chars; ++i) {
                WCHAR c;
                std::memcpy(&c, data + i * sizeof(WCHAR), sizeof c);
                if (c == 0) {
                    break;
                }
                value.text.push_back(c);
            }
        } else {
            value.bytes.assign(data, data + size);
        }
        if (!ValidValue(value)) {
            return ERROR_INVALID_PARAMETER;
        }
        // A key removed by hand while it was open comes back with the value.
        return UpdateStore(open.paths, [&](Document& document) {
            return SetValue(document, open.path, name, value);
        });
    }));
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return Guarded([&]() -> LONG {
        OpenKey open;
        std::string name;
        LONG rc = LookupValue(key, KEY_QUERY_VALUE, valueName, open, name).Code();
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
        Document scratch;
        const Document* document = nullptr;
        rc = LoadStore(open.paths, scratch, document).Code();
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
        const Value* value = FindValue(*document, FoldKey(open.path), name);
        if (value == nullptr || value->overLong) {
            return ERROR_FILE_NOT_FOUND;  // an over-long value reads as absent, never cut
        }
        DWORD needed = DataSize(*value);
        if (type != nullptr) {
            *type = value->type;
        }
        if (data == nullptr) {
            if (size != nullptr) {
                *size = needed;
            }
            return ERROR_SUCCESS;
        }
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;  // and not a byte of the buffer touched
        }
        if (value->type == REG_SZ) {
            std::memcpy(data, value->text.data(), value->text.size() * sizeof(WCHAR));
            WCHAR terminator = 0;
            std::memcpy(data + value->text.size() * sizeof(WCHAR), &terminator, sizeof terminator);
        } else if (!value->bytes.empty()) {
            std::memcpy(data, value->bytes.data(), value->bytes.size());
        }
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(g_keysMutex);
    return g_keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}
