// Drawing the four atlases from the cell table.
#pragma once

#include <string>
#include <vector>

#include "content/art/cells.h"
#include "platform/surface.h"

namespace content::art {

// Draws every atlas, in the order of Atlases(). False, with the first fault in *error, when a picture
// cannot be drawn as its cell asks (a word that does not fit, a blended edge over transparency, two
// cells that disagree about a shared pixel, no font).
bool DrawAtlases(std::vector<platform::Surface>* atlases, std::string* error);

// Writes the atlases (in the order of Atlases()) as PNG pictures atlas-logo.png, atlas-att.png,
// atlas-setlg.png and atlas-csel.png into dir, for looking at.
bool SaveAtlasPngs(const std::vector<platform::Surface>& atlases, const std::string& dir, std::string* error);

}  // namespace content::art
