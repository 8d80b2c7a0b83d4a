// Icons: decodes an .ico file, choosing its best entry (true colour first, then at least 32 x 32,
// then the largest, then the deepest). Uncompressed bitmaps of 1, 4, 8, 24 and 32 bits only;
// PNG entries and anything that does not fit the data are skipped. Reads nothing outside
// [data, data + size).
#pragma once

#include <cstddef>

#include "platform/coredll.h"
#include "platform/host/host.h"

namespace platform::detail {

// The image in straight ARGB: a 32-bit entry's own alpha where it has any, else opaque pixels
// made transparent by the AND mask. Empty when no entry decodes.
host::Image DecodeIcon(const BYTE* data, std::size_t size);

}  // namespace platform::detail
