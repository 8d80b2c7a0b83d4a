// How a program's resources become an instance handle. The build turns assets/resources.rc
// into a ResourceTable compiled into the program (wavecycle_add_resources in
// cmake/Resources.cmake); tests may build small tables of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/coredll.h"

struct ResourceEntry {
    WORD id;            // integer resource id
    const WCHAR* type;  // L"GIF", L"ICON", ...: compared without regard to case
    const BYTE* data;
    std::size_t size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    std::size_t count;
};

// The instance that names the table; the table must outlive every look-up through it.
HINSTANCE InstanceFromResourceTable(const ResourceTable* table);

// The table the build compiled into this program (defined by the generated source).
extern const ResourceTable kProgramResources;
