// Fuzz target of the device command strings the sound backends interpret.
#include <string_view>

#include "fuzz/targets.h"
#include "platform/device_command.h"

namespace fuzz_targets {

void DeviceCommand(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::DeviceCommand c = platform::ParseDeviceCommand(text);
  auto inside = [&](std::string_view part) {
    // An empty part passes wherever it points, since a default string_view has a null pointer;
    // otherwise both ends must lie within text.
    return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
  };
  Require(inside(c.file) && inside(c.alias), "the parts of a command are views into it");
  // The alias promise covers recognised verbs only, while the view check above holds for unknown
  // ones too.
  if (c.verb == platform::DeviceCommand::Verb::Unknown) return;
  Require(!c.alias.empty(), "a command that parses names an alias");
}

}  // namespace fuzz_targets
