/*
 * Turns one command string into a verb and its arguments without copying text. The string is cut
 * into views at spaces, then the first word and the word count together choose the form, and the
 * remaining key words must match as well. Whatever fits no form leaves the result with its default
 * Unknown verb.
 */
#include "platform/device_command.h"

#include <array>

namespace platform {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits on spaces into at most N words; returns the number found, or N + 1 when there are more.
template <size_t N>
size_t SplitWords(std::string_view text, std::array<std::string_view, N>& words) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Tested only once a further word is found, so trailing spaces after the Nth word do no harm.
    if (count == N) return N + 1;
    words[count++] = text.substr(start, i - start);
  }
  return count;
}

// Decimal digits only, at most 4294967295.
bool ParseMilliseconds(std::string_view text, uint32_t* out) {
  // Ten digits cannot overflow 64 bits, so the range test can wait until the end: 4294967296
  // passes here and fails there.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

DeviceCommand ParseDeviceCommand(std::string_view command) {
  DeviceCommand result;
  std::array<std::string_view, 5> w;
  size_t n = SplitWords(command, w);
  if (n == 0 || n > w.size()) return result;

  if (EqualsIgnoreCase(w[0], "open") && n == 4 && EqualsIgnoreCase(w[2], "alias")) {
    result.verb = DeviceCommand::Verb::Open;
    result.file = w[1];
    result.alias = w[3];
  } else if (EqualsIgnoreCase(w[0], "play") && (n == 4 || n == 5)) {
    // "from" is word 2 in "play A from 500" and word 3 when "notify" comes before it.
    size_t from = (n == 5) ? 3 : 2;
    if (n == 5 && !EqualsIgnoreCase(w[2], "notify")) return result;
    if (!EqualsIgnoreCase(w[from], "from") || !ParseMilliseconds(w[from + 1], &result.from_ms)) return result;
    // Set only after the position has parsed, so a bad number leaves the verb Unknown.
    result.verb = DeviceCommand::Verb::Play;
    result.alias = w[1];
  } else if (EqualsIgnoreCase(w[0], "stop") && (n == 2 || (n == 3 && EqualsIgnoreCase(w[2], "notify")))) {
    result.verb = DeviceCommand::Verb::Stop;
    result.alias = w[1];
  } else if (EqualsIgnoreCase(w[0], "close") && n == 2) {
    result.verb = DeviceCommand::Verb::Close;
    result.alias = w[1];
  }
  return result;
}

}  // namespace platform
