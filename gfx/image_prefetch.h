// The program's images decoded ahead, beside its start: a helper thread decodes every GIF of
// the resource table while the window opens, and CreateSurface takes each result once instead of
// decoding it then. What CreateSurface returns is the same either way; the images are ready some
// 2 ms sooner, in front of the first frame.
//
// Limits:     one table, once per process (a second call does nothing); each image is taken
//             once, and a later load of the same resource decodes it again, as without this.
//             Images the program never loads stay decoded until it ends.
// Depends on: gif_decode.h, platform/resources.h, std::thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/gif_decode.h"
#include "platform/resources.h"

namespace gfx {

// Starts decoding every GIF resource of the table on a helper thread.
void PrefetchImages(const ResourceTable& table);

// The result decoded ahead for the resource whose bytes these are, once it is ready; false when
// none was decoded ahead (another table, or already taken).
bool TakePrefetchedImage(const std::uint8_t* data, std::size_t size, HRESULT* result,
                         DecodedImage* image);

}  // namespace gfx
