// The game's typeface (FreeType), shared by Surface::Text and the content builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Where Surface::Text looks for its font, relative to the working directory.
inline constexpr const char* kFontPath = "font/DejaVuSans.ttf";

// Replaces the font file used from now on (the content builder points it at the system copy).
void SetFontPath(const std::string& path);

// Coverage callback: pixel (x, y) of the text covered by alpha 0..255.
using GlyphSink = void (*)(void* context, int x, int y, uint8_t alpha);

// Rasterises utf8 with its top-left corner at (x, y) at pixel_size pixels (em height) and reports every
// covered pixel. Returns false when no font could be loaded (then nothing is reported).
bool RenderText(std::string_view utf8, int x, int y, int pixel_size, GlyphSink sink, void* context);
// Width and height in pixels of the text's ink box and advance at pixel_size; false without a font.
bool MeasureText(std::string_view utf8, int pixel_size, int* width, int* height);

}  // namespace platform
