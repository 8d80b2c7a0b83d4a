// libpng, loaded the first time a snapshot is written. A program that shows a window never
// writes one, so it never maps libpng and zlib (about 180 KB of its resident memory).
// The calls are typed from png.h, so a change in their signatures fails the build.
#pragma once

#include <png.h>

#include <string>

namespace host {

struct PngLibrary {
    decltype(&png_create_write_struct) createWriteStruct = nullptr;
    decltype(&png_create_info_struct) createInfoStruct = nullptr;
    decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
    decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
    decltype(&png_init_io) initIo = nullptr;
    decltype(&png_set_compression_level) setCompressionLevel = nullptr;
    decltype(&png_set_filter) setFilter = nullptr;
    decltype(&png_set_IHDR) setIhdr = nullptr;
    decltype(&png_write_info) writeInfo = nullptr;
    decltype(&png_write_row) writeRow = nullptr;
    decltype(&png_write_end) writeEnd = nullptr;
};

// The library this build was compiled against, by its soname: "libpng16.so.16".
const char* PngLibraryName();

// Loaded once and kept; null when it cannot be, with the loader's reason in *why.
const PngLibrary* LoadPngLibrary(std::string* why);

}  // namespace host
