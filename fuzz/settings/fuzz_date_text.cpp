// The stored date text: parsing reads nothing past the terminator, and what it read formats
// and parses back to the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/date_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input and its terminator, so AddressSanitizer sees any read beyond.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    text.copy(copy, text.size());
    copy[text.size()] = '\0';

    LONG fields[3] = {26, 7, 1975};
    const int read = ParseDateText(copy, fields);
    std::free(copy);
    if (read < 0 || read > 3) {
        std::abort();
    }
    LONG again[3] = {0, 0, 0};
    if (ParseDateText(FormatDateText(fields[0], fields[1], fields[2]).c_str(), again) != 3 ||
        again[0] != fields[0] || again[1] != fields[1] || again[2] != fields[2]) {
        std::abort();
    }
    LONG value = 0;
    if (!ParseNumberText(FormatNumberText(fields[0]).c_str(), value) || value != fields[0]) {
        std::abort();
    }
    return 0;
}
