// The icon decoder reads .ico files from the program's resources; any bytes must give either
// an image whose pixels match its size or nothing, and never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/icon_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::Image image = platform::detail::DecodeIcon(data, size);
    if (image.width < 0 || image.height < 0 ||
        image.argb.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        std::abort();
    }
    return 0;
}
