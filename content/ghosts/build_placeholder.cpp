// Placeholder until this part of the content builder is written: writes nothing.
#include "content/content.h"

namespace content {

bool BuildGhosts(const std::string&, std::string*) { return true; }

}  // namespace content
