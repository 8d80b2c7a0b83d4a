/*
 * Copying is appending to a buffer emptied first, so one loop does the cutting for both.
 */
#include "shell/text.h"

namespace shell {

void CopyText(WCHAR* buffer, std::size_t units, LPCWSTR text) {
    if (units == 0) {
        return;
    }
    buffer[0] = L'\0';
    AppendText(buffer, units, text);
}

void AppendText(WCHAR* buffer, std::size_t units, LPCWSTR text) {
    if (units == 0) {
        return;
    }
    std::size_t end = 0;
    // Stops at the last unit even when no terminator turns up, which keeps the final write inside.
    while (end < units - 1 && buffer[end] != L'\0') {
        ++end;
    }
    if (text != nullptr) {
        for (; end < units - 1 && *text != L'\0'; ++end, ++text) {
            buffer[end] = *text;
        }
    }
    buffer[end] = L'\0';
}

}  // namespace shell
