// Drawing routines for the cells of the atlases.
#pragma once

#include "content/art/cells.h"
#include "content/art/raster.h"

namespace content::art {

// Draws the cell's picture into canvas, which has the size of the cell's content rectangle. Faults (a
// word that does not fit, an edge blended over transparency) are recorded in canvas.error().
void PaintCell(const Cell& cell, Canvas& canvas);

}  // namespace content::art
