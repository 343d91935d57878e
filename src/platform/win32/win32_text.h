// Text conversions at the edge of the Win32 calls: the game speaks UTF-8, the wide calls UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 of UTF-8 text; an invalid sequence becomes U+FFFD, as the system converts it.
std::wstring Widen(std::string_view utf8);
// UTF-8 of UTF-16 text.
std::string Narrow(std::wstring_view utf16);

}  // namespace platform
