// Resources compiled into the program: instances, look-ups by id and type, and icons loaded
// from them (decoded by icon_decode.cpp).
#include <algorithm>

#include "platform/icon_decode.h"
#include "platform/internal.h"

namespace platform::detail {

namespace {

// Resources go by integer id and by type name, as the table keeps them.
const ResourceEntry* FindEntryLocked(HMODULE module, LPCWSTR name, LPCWSTR type) {
    // Called with the lock held. Each failure returns null and sets its own last error, so the
    // callers pass the null on without setting one.
    auto instance = FindAs<InstanceObject>(Value(module), Kind::Instance);
    if (!instance) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only a type given as text together with a name given as an integer can match. A null name
    // would otherwise pass as the integer id 0, so it is refused by its own test.
    if (type == nullptr || IS_INTRESOURCE(Value(type)) || name == nullptr ||
        !IS_INTRESOURCE(Value(name))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const std::wstring typeName = type;
    const WORD id = static_cast<WORD>(Value(name));
    const ResourceTable& table = *instance->table;
    // Tells the two failures apart. In a table that holds only GIF 1, asking for GIF 2 ends as
    // name not found, and asking for ICON 1 as type not found.
    bool typeSeen = false;
    for (std::size_t i = 0; i < table.count; ++i) {
        const ResourceEntry& entry = table.entries[i];
        if (entry.type == nullptr || !SameClassName(entry.type, typeName))
            continue;
        typeSeen = true;
        // The first match wins, so a later entry with the same type and id is not reached.
        if (entry.id == id)
            return &entry;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

}  // namespace

}  // namespace platform::detail

using namespace platform::detail;

// Gives one handle per table address, so asking again for the same table returns the first handle.
// The object keeps the pointer and copies nothing. An empty table may have null entries, but one
// with a count may not.
HINSTANCE InstanceFromResourceTable(const ResourceTable* table) {
    if (table == nullptr || (table->count > 0 && table->entries == nullptr))
        return nullptr;
    std::lock_guard guard(S().lock);
    auto known = S().instances.find(table);
    if (known != S().instances.end())
        return ToHandle<HINSTANCE>(known->second);
    auto object = std::make_shared<InstanceObject>();
    object->table = table;
    const std::uintptr_t value = S().handles.Insert(object);
    S().instances[table] = value;
    return ToHandle<HINSTANCE>(value);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    std::lock_guard guard(S().lock);
    const ResourceEntry* entry = FindEntryLocked(module, name, type);
    if (entry == nullptr)
        return nullptr;
    // The entry's address is the key, so repeated look-ups share one handle. The search and the
    // insert stay under one lock, or two threads could each make a handle for the same entry.
    auto known = S().resources.find(entry);
    if (known != S().resources.end())
        return ToHandle<HRSRC>(known->second);
    auto object = std::make_shared<ResourceObject>();
    object->entry = entry;
    const std::uintptr_t value = S().handles.Insert(object);
    S().resources[entry] = value;
    return ToHandle<HRSRC>(value);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    std::lock_guard guard(S().lock);
    if (!FindAs<ResourceObject>(Value(resource), Kind::Resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The same number goes back under another handle type, which is why LockResource looks it up
    // as a resource again.
    return ToHandle<HGLOBAL>(Value(resource));  // the data is already in memory
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    std::lock_guard guard(S().lock);
    auto object = FindAs<ResourceObject>(Value(resource), Kind::Resource);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A size beyond 32 bits is capped at the largest DWORD rather than cut to its low bits.
    return static_cast<DWORD>(std::min<std::size_t>(object->entry->size, 0xFFFFFFFFu));
}

LPVOID LockResource(HGLOBAL resourceData) {
    std::lock_guard guard(S().lock);
    auto object = FindAs<ResourceObject>(Value(resourceData), Kind::Resource);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The pointer leads straight into the table's constant bytes. The cast only fits the call's
    // return type, so callers must not write through it.
    return const_cast<BYTE*>(object->entry->data);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    const ResourceEntry* entry;
    {
        std::lock_guard guard(S().lock);
        entry = FindEntryLocked(instance, name, L"ICON");
        if (entry == nullptr)
            return nullptr;
        auto known = S().icons.find(entry);
        if (known != S().icons.end())
            return ToHandle<HICON>(known->second);  // icons are shared
    }
    // Decoding runs without the lock. The entry stays usable meanwhile because it lies in the
    // table, which outlives its look-ups.
    auto object = std::make_shared<IconObject>();
    object->image = DecodeIcon(entry->data, entry->size);
    if (object->image.argb.empty()) {
        // A failed decode is not remembered, so the next call for this icon tries again.
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::lock_guard guard(S().lock);
    // Another thread may have stored the same icon while the lock was free. Its handle is then
    // returned and this decoded image is dropped, so the icon keeps a single handle.
    auto known = S().icons.find(entry);
    if (known != S().icons.end())
        return ToHandle<HICON>(known->second);
    const std::uintptr_t value = S().handles.Insert(object);
    S().icons[entry] = value;
    return ToHandle<HICON>(value);
}
