// The game's typeface (FreeType), shared by Surface::Text and the content builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Where Surface::Text looks for its font, relative to the working directory.
inline constexpr const char* kFontPath = "font/DejaVuSans.ttf";

// Replaces the font file used from now on (the content builder points it at the system copy). Each file
// is read once, on its first text, and the last few stay loaded; a file that cannot be loaded is
// remembered as missing, for its path and (for a relative path) the working directory it was looked
// for in, and not tried again while it stays among the last few used.
void SetFontPath(const std::string& path);

// Coverage callback: pixel (x, y) of the text covered by alpha 1..255.
using GlyphSink = void (*)(void* context, int x, int y, uint8_t alpha);

// Rasterises utf8 with the top-left corner of its line cell at (x, y) (baseline at y + ascent) at
// pixel_size pixels (em height, 1..1024; other sizes draw nothing) and reports every covered pixel.
// Invalid UTF-8 shows as U+FFFD; control characters take no room. Returns false when no font could be
// loaded (then nothing is reported).
bool RenderText(std::string_view utf8, int x, int y, int pixel_size, GlyphSink sink, void* context);
// The same, also giving the pen advance of the whole text in *advance (0 without a font).
bool RenderText(std::string_view utf8, int x, int y, int pixel_size, GlyphSink sink, void* context,
                int* advance);
// The box, with its corner at the text's (x, y), that holds the line cell (the advance by the line
// height, ascent plus descent) and all ink right of and below (x, y); false without a font.
bool MeasureText(std::string_view utf8, int pixel_size, int* width, int* height);

}  // namespace platform
