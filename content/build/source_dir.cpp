/*
 * Hands out the content source folder set by a build-time macro.
 */
#include "content/content.h"

namespace content {

std::string SourceDir() { return QUIRVANE_CONTENT_DIR; }

}  // namespace content
