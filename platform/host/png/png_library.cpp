/*
 * Opens libpng with dlopen and looks up by name the functions the PNG writer calls. LoadPngLibrary
 * gives out the filled table only when each symbol was found; otherwise it returns null and passes
 * on the reason that Load kept.
 */
#include "platform/host/png/png_library.h"

#include <dlfcn.h>

#include <mutex>

// Two steps, because # quotes its argument unexpanded: the outer macro turns PNG_LIBPNG_VER_SONUM
// into its number, the inner one quotes that.
#define WAVECYCLE_STRINGIFY_(x) #x
#define WAVECYCLE_STRINGIFY(x) WAVECYCLE_STRINGIFY_(x)

namespace host {

namespace {

struct Loaded {
    PngLibrary library;
    bool ok = false;
    std::string why;
};

// Function is deduced from the table's field, so the cast gives dlsym's untyped address the type
// that png.h declares.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& out, std::string& why) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        why = std::string(PngLibraryName()) + " has no " + name;
        return false;
    }
    out = reinterpret_cast<Function>(symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    // Never closed: a snapshot may be written at any frame until the program ends.
    void* handle = dlopen(PngLibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        loaded.why = error != nullptr ? error : PngLibraryName();
        return loaded;
    }
    PngLibrary& l = loaded.library;
    std::string& why = loaded.why;
    // The chain stops at the first missing symbol, so why names that one and the fields after it
    // stay null.
    loaded.ok = Resolve(handle, "png_create_write_struct", l.createWriteStruct, why) &&
                Resolve(handle, "png_create_info_struct", l.createInfoStruct, why) &&
                Resolve(handle, "png_destroy_write_struct", l.destroyWriteStruct, why) &&
                Resolve(handle, "png_set_longjmp_fn", l.setLongjmpFn, why) &&
                Resolve(handle, "png_init_io", l.initIo, why) &&
                Resolve(handle, "png_set_compression_level", l.setCompressionLevel, why) &&
                Resolve(handle, "png_set_filter", l.setFilter, why) &&
                Resolve(handle, "png_set_IHDR", l.setIhdr, why) &&
                Resolve(handle, "png_write_info", l.writeInfo, why) &&
                Resolve(handle, "png_write_row", l.writeRow, why) &&
                Resolve(handle, "png_write_end", l.writeEnd, why);
    return loaded;
}

}  // namespace

const char* PngLibraryName() {
    return "libpng" WAVECYCLE_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".so." WAVECYCLE_STRINGIFY(
        PNG_LIBPNG_VER_SONUM);
}

const PngLibrary* LoadPngLibrary(std::string* why) {
    // Threads that arrive together wait for one Load, and a failed load is not tried again.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        if (why != nullptr) {
            *why = loaded.why;
        }
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace host
