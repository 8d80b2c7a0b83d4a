// The platform's one UTF-8 codec, between UTF-8 bytes and wide text (one wchar_t a code point).
//
// Well-formed UTF-8 is the shortest form of a code point up to U+10FFFF that is not a surrogate.
// The modes differ only in what becomes of anything else:
//   Strict     the conversion fails (the registry file, where such text is kept aside as it
//              was rather than changed);
//   Replacing  each ill-formed byte, or each wide character that is no code point, becomes
//              U+FFFD, and a UTF-16 surrogate pair that came through wide text is joined (window
//              titles, message boxes, the command line: text that must show, whatever it holds).
#pragma once

#include <string>
#include <string_view>

#include "platform/coredll.h"
#include "text/code_point.h"

namespace platform::detail {

enum class Utf8Mode { Strict, Replacing };

// What a wide character of well-formed text holds.
using text::IsCodePoint;

// False only in Strict mode, on ill-formed input; out then holds what came before it.
bool DecodeUtf8(std::string_view in, std::wstring& out, Utf8Mode mode);
bool EncodeUtf8(std::wstring_view in, std::string& out, Utf8Mode mode);

// Replacing mode, for the texts that go to and come from the host. A null text is empty.
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(LPCWSTR text);
std::wstring FromUtf8(std::string_view text);

}  // namespace platform::detail
