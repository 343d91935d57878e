// The cells of the four picture atlases: where every picture and its mask lie, how big it is, which part
// of it may carry ink, what it shows and on what it is seen. The drawing code paints from this table and
// the tests check the written bitmaps against it.
//
// Atlas conventions: a picture's mask is white (0xFFFFFF) where the picture is opaque and black where it
// is transparent; its image holds the picture's colours where opaque (never pure white) and pure white
// where transparent. Every pixel of an atlas that belongs to no cell is white.
#pragma once

#include <cstdint>
#include <vector>

namespace content::art {

enum class Atlas { kLogo, kAtt, kSetlg, kCsel };

struct AtlasInfo {
  Atlas atlas;
  const char* file;  // relative to the game directory
  int width;
  int height;
};

// The four atlases in file order.
const std::vector<AtlasInfo>& Atlases();
const AtlasInfo& InfoOf(Atlas atlas);

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int Right() const { return x + w; }    // one past the last column
  int Bottom() const { return y + h; }   // one past the last row
};

// What a cell shows; the painter chooses its drawing routine by this.
enum class Kind {
  kLogo,          // the game's name
  kPressHint,     // "PRESS"
  kKeysHint,      // the Z / SPACE keycaps
  kBanner,        // a race banner word
  kLapDigit,      // the big digit beside the lap banner
  kRecordBadge,   // "NEW RECORD"
  kPlate,         // a course plate in the menu (arg 1 = selected)
  kLargeGlyph,    // HUD digit or point, arg = colouring (0 first, 1 second)
  kSmallGlyph,    // small HUD digit, point, placeholder, separator or letter
  kHeading,       // the menu heading
  kTag,           // a menu label: white words on a dark tag
  kGhostTag,      // the ghost label: a ghost figure on a dark tag
  kValue,         // a menu option value (arg = value colour, see ValueTone)
  kReplayMarker,  // the replay mode marker
  kCaption,       // keycap plus words, on a panel
  kStrip,         // keycaps plus words along the bottom of the menu
};

enum ValueTone { kToneOn = 0, kToneOff = 1, kToneChoice = 2 };

// Where a picture is seen, which decides how its edges are drawn: over the race scene or a course
// colour (anything: the picture brings its own dark outline), or over a known flat grey of the menu
// (anti-aliased edges blend into that grey).
inline constexpr int32_t kOverScene = -1;

struct Cell {
  Atlas atlas;
  const char* name;
  int w, h;
  int ix, iy;      // image, top-left in the atlas
  int mx, my;      // mask, top-left in the atlas
  Rect content;    // the part of the cell that may be opaque (cell coordinates); the rest stays transparent
                   // because a neighbouring cell shares those pixels or another picture covers them
  Rect words;      // where the words of a tag may go (cell coordinates); empty = the whole content
  Kind kind;
  const char* text;    // words, glyph or key letters the painter sets
  int arg;             // meaning set by the kind (see Kind)
  int32_t backdrop;    // kOverScene or the 0xRRGGBB grey the picture is seen on

  Rect Image() const { return {ix, iy, w, h}; }
  Rect Mask() const { return {mx, my, w, h}; }
};

// Every cell of every atlas, in painting order.
const std::vector<Cell>& Cells();

}  // namespace content::art
