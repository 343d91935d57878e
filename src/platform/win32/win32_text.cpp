/*
 * Converts text between UTF-8 and UTF-16 by asking the system for the length, then filling a
 * string of exactly that size; input that is empty, too long or fails gives an empty string.
 */
#include "platform/win32/win32_text.h"

#include "platform/win32/win32_api.h"

#include <climits>

namespace platform {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) return {};
  const int in = static_cast<int>(utf8.size());
  // The explicit length means the view needs no terminator and n counts none: bytes C3 A9 give n =
  // 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > static_cast<size_t>(INT_MAX)) return {};
  const int in = static_cast<int>(utf16.size());
  // Counts bytes, not characters: one unit 0x00E9 gives n = 2.
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform
