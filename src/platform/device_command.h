// The device command strings the game sends, parsed into their parts:
//   open FILE alias A        open null alias A
//   play A [notify] from MS  stop A [notify]  close A
// Key words and aliases are case-insensitive; words are separated by one or more spaces. Anything else
// parses as Unknown, which the player ignores.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct DeviceCommand {
  enum class Verb { Unknown, Open, Play, Stop, Close };
  Verb verb = Verb::Unknown;
  std::string_view file;   // Open: the file name as written ("null" for an alias without sound)
  std::string_view alias;  // as written; compare with EqualsIgnoreCase
  uint32_t from_ms = 0;    // Play: start position in milliseconds
};

// The views of the result point into command.
DeviceCommand ParseDeviceCommand(std::string_view command);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
