// Fixed-size UTF-16 text buffers: copies and appends that cut the text to fit.
#pragma once

#include <cstddef>

#include "platform/coredll.h"

namespace shell {

// Copies `text` into the buffer of `units` units (terminator included), cut to fit.
void CopyText(WCHAR* buffer, std::size_t units, LPCWSTR text);
// Appends `text` to the terminated text in the buffer, cut to fit.
void AppendText(WCHAR* buffer, std::size_t units, LPCWSTR text);

}  // namespace shell
