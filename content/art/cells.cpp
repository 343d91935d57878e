#include "content/art/cells.h"

#include <string>

namespace content::art {

namespace {

// The menu's flat greys, on which its pictures are seen.
constexpr int32_t kListPanel = 0xFAFAFA;   // the course list
constexpr int32_t kOptionPanel = 0xF0F0F0; // the three right-hand panels
constexpr int32_t kMenuGround = 0x787878;  // the background under the bottom strips

constexpr Rect kWhole{0, 0, 0, 0};  // stands for "the whole cell" in the rows below

// One row per picture; a picture whose image and mask are two rectangles of the same size.
Cell Make(Atlas atlas, const char* name, int w, int h, int ix, int iy, int mx, int my, Kind kind,
          const char* text, int arg, int32_t backdrop, Rect content = kWhole, Rect words = kWhole) {
  if (content.w == 0) content = {0, 0, w, h};
  return Cell{atlas, name, w, h, ix, iy, mx, my, content, words, kind, text, arg, backdrop};
}

std::vector<Cell> BuildTable() {
  std::vector<Cell> t;
  const auto A = Atlas::kAtt;
  const auto L = Atlas::kLogo;
  const auto S = Atlas::kSetlg;

  // ---- img/att.bmp: title, race banners, course plates ----
  t.push_back(Make(A, "title name", 410, 70, 0, 240, 0, 310, Kind::kLogo, "QUIRVANE", 0, kOverScene));
  t.push_back(Make(A, "title press", 60, 25, 410, 120, 410, 145, Kind::kPressHint, "PRESS", 0, kOverScene));
  t.push_back(Make(A, "title keys", 146, 25, 410, 170, 410, 195, Kind::kKeysHint, "[Z] or [SPACE]", 0,
                   kOverScene));
  // Banner tones: 0 countdown, 1 start, 2 lap, 3 finish, 4 fall, 5 time over.
  t.push_back(Make(A, "banner countdown", 324, 60, 0, 0, 0, 60, Kind::kBanner, "READY", 0, kOverScene));
  t.push_back(Make(A, "banner time over", 330, 60, 0, 500, 0, 560, Kind::kBanner, "TIME OVER", 5, kOverScene));
  t.push_back(Make(A, "banner start", 160, 60, 0, 120, 0, 180, Kind::kBanner, "GO!", 1, kOverScene));
  t.push_back(Make(A, "banner lap", 160, 60, 400, 0, 400, 60, Kind::kBanner, "LAP", 2, kOverScene));
  // The lap digit of the first lap is never seen (the start banner covers that time) but is drawn too.
  t.push_back(Make(A, "lap digit 1", 60, 100, 560, 0, 560, 100, Kind::kLapDigit, "1", 2, kOverScene));
  t.push_back(Make(A, "lap digit 2", 60, 100, 620, 0, 620, 100, Kind::kLapDigit, "2", 2, kOverScene));
  t.push_back(Make(A, "lap digit 3", 60, 100, 680, 0, 680, 100, Kind::kLapDigit, "3", 2, kOverScene));
  // The new-record badge is laid over the finish banner's lower right, so the finish word keeps to the
  // upper 45 rows.
  t.push_back(Make(A, "banner finish", 240, 60, 160, 120, 160, 180, Kind::kBanner, "FINISH", 3, kOverScene,
                   {0, 0, 240, 45}));
  t.push_back(Make(A, "banner new record", 180, 25, 410, 320, 410, 345, Kind::kRecordBadge, "NEW RECORD", 0,
                   kOverScene));
  t.push_back(Make(A, "banner fall", 500, 60, 0, 380, 0, 440, Kind::kBanner, "COURSE OUT", 4, kOverScene));
  // Plates: the game copies the course digit over the 30 columns right of x 150 (inside the selected
  // plate, just beside the other one).
  t.push_back(Make(A, "course plate selected", 180, 50, 560, 220, 560, 270, Kind::kPlate, "COURSE", 1,
                   kListPanel));
  t.push_back(Make(A, "course plate", 150, 50, 410, 220, 410, 270, Kind::kPlate, "COURSE", 0, kListPanel));

  // ---- img/logo.bmp: HUD glyphs, also the menu's digits ----
  static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const kLargeNames[2][11] = {
      {"large 0", "large 1", "large 2", "large 3", "large 4", "large 5", "large 6", "large 7", "large 8",
       "large 9", "large point"},
      {"large 0 second", "large 1 second", "large 2 second", "large 3 second", "large 4 second",
       "large 5 second", "large 6 second", "large 7 second", "large 8 second", "large 9 second",
       "large point second"}};
  // Both colourings share one mask (rows 50..99), so their shapes are the same.
  for (int colouring = 0; colouring < 2; ++colouring) {
    const int image_row = colouring == 0 ? 0 : 140;
    for (int c = 0; c <= 10; ++c) {
      // Digits keep a one-pixel margin either side; the point is laid between two digits 30 apart with
      // 20 columns of its cell under them, so it keeps to columns 10..19.
      const Rect content = c < 10 ? Rect{1, 0, 28, 50} : Rect{10, 0, 10, 50};
      t.push_back(Make(L, kLargeNames[colouring][c], 30, 50, 30 * c, image_row, 30 * c, 50, Kind::kLargeGlyph,
                       c < 10 ? kDigits[c] : ".", colouring, kOverScene, content));
    }
  }
  static const char* const kSmallNames[10] = {"small 0", "small 1", "small 2", "small 3", "small 4",
                                              "small 5", "small 6", "small 7", "small 8", "small 9"};
  for (int c = 0; c < 10; ++c)
    t.push_back(Make(L, kSmallNames[c], 12, 20, 12 * c, 100, 12 * c, 120, Kind::kSmallGlyph, kDigits[c], 0,
                     kOverScene, {0, 0, 11, 20}));
  t.push_back(Make(L, "small placeholder", 12, 20, 120, 100, 120, 120, Kind::kSmallGlyph, "-", 0, kOverScene,
                   {0, 0, 11, 20}));
  // Cells 11..13 are copied as one piece; its last column lies under the lap number.
  t.push_back(Make(L, "small lap label", 36, 20, 132, 100, 132, 120, Kind::kSmallGlyph, "LAP", 0, kOverScene,
                   {0, 0, 35, 20}));
  // The small point sits in the four columns left free between the second and third digit of a time.
  t.push_back(Make(L, "small point", 12, 20, 168, 100, 168, 120, Kind::kSmallGlyph, ".", 0, kOverScene,
                   {3, 0, 4, 20}));
  t.push_back(Make(L, "small separator", 12, 20, 180, 100, 180, 120, Kind::kSmallGlyph, "/", 0, kOverScene,
                   {0, 0, 11, 20}));
  static const char* const kPlaceNames[4] = {"small place R", "small place A", "small place N",
                                             "small place K"};
  static const char* const kPlaceLetters[4] = {"R", "A", "N", "K"};
  for (int k = 0; k < 4; ++k)
    t.push_back(Make(L, kPlaceNames[k], 12, 20, 192 + 12 * k, 100, 192 + 12 * k, 120, Kind::kSmallGlyph,
                     kPlaceLetters[k], 1, kOverScene));

  // ---- img/setlg.bmp: option labels, values and captions ----
  // Captions are 430 wide but seen only as far as the screen's right edge; those of the lower panel
  // sit on the same line as their option, so they leave room for its value on the left.
  t.push_back(Make(S, "caption replay", 430, 25, 0, 0, 0, 25, Kind::kCaption,
                   "[R] Replay: watch the record run", 0, kOptionPanel, {0, 0, 360, 25}));
  t.push_back(Make(S, "caption ghosts", 430, 25, 0, 50, 0, 75, Kind::kCaption,
                   "[C] Ghost cars: off, slow, fast, records", 0, kOptionPanel, {0, 0, 360, 25}));
  t.push_back(Make(S, "caption frame skip", 430, 25, 0, 100, 0, 125, Kind::kCaption, "[F] Frame skip", 0,
                   kOptionPanel, {170, 0, 190, 25}));
  t.push_back(Make(S, "strip start quit", 430, 25, 0, 200, 0, 225, Kind::kStrip,
                   "[Z] / [SPACE] Start    [ESC] Quit", 0, kMenuGround, {0, 0, 422, 25}));
  // Seen from column 37 on (it is drawn at x -37), and the other strip covers it from screen x 218.
  t.push_back(Make(S, "strip course", 430, 25, 0, 250, 0, 275, Kind::kStrip,
                   "[\xE2\x86\x91][\xE2\x86\x93] Course   [\xE2\x86\x90][\xE2\x86\x92] View", 0, kMenuGround,
                   {37, 0, 214, 25}));
  t.push_back(Make(S, "caption effects", 430, 25, 0, 300, 0, 325, Kind::kCaption, "[S] Sound effects", 0,
                   kOptionPanel, {100, 0, 190, 25}));
  t.push_back(Make(S, "caption music", 430, 25, 0, 350, 0, 375, Kind::kCaption, "[B] Music", 0, kOptionPanel,
                   {100, 0, 190, 25}));

  t.push_back(Make(S, "label ghosts", 40, 30, 10, 400, 10, 430, Kind::kGhostTag, "", 0, kOptionPanel));
  t.push_back(Make(S, "value slow ghosts", 100, 30, 50, 400, 50, 430, Kind::kValue, "SLOW", kToneChoice,
                   kOptionPanel));
  t.push_back(Make(S, "value fast ghosts", 100, 30, 150, 400, 150, 430, Kind::kValue, "FAST", kToneChoice,
                   kOptionPanel));
  // The record label's last 13 columns are the target label's first 13: both tags run through them
  // plainly, and each keeps its word out of them.
  t.push_back(Make(S, "label record", 53, 30, 250, 400, 250, 430, Kind::kTag, "BEST", 0, kOptionPanel,
                   kWhole, {0, 0, 40, 30}));
  t.push_back(Make(S, "label target", 80, 30, 290, 400, 290, 430, Kind::kTag, "TARGET", 0, kOptionPanel,
                   kWhole, {13, 0, 67, 30}));
  t.push_back(Make(S, "value ghosts off", 60, 30, 370, 400, 370, 430, Kind::kValue, "OFF", kToneOff,
                   kOptionPanel));
  t.push_back(Make(S, "value record ghosts", 200, 30, 0, 460, 0, 490, Kind::kValue, "RECORDS", kToneChoice,
                   kOptionPanel));
  t.push_back(Make(S, "replay marker", 160, 30, 270, 460, 270, 490, Kind::kReplayMarker, "REPLAY MODE", 0,
                   kOptionPanel));
  static const char* const kSkipNames[4] = {"value frame skip 0", "value frame skip 1", "value frame skip 2",
                                            "value frame skip 3"};
  for (int k = 0; k < 4; ++k)
    t.push_back(Make(S, kSkipNames[k], 30, 30, 30 * k, 520, 30 * k, 550, Kind::kValue, kDigits[k], kToneChoice,
                     kOptionPanel));
  t.push_back(Make(S, "label frame skip", 40, 30, 120, 520, 120, 550, Kind::kTag, "SKIP", 0, kOptionPanel));
  // Along the 520 row neighbours share columns: the effects word's last with "off"'s first, "on"'s last
  // ten with the effects label's first ten, the effects label's last ten with the music label's first ten.
  t.push_back(Make(S, "value engine off word", 63, 30, 168, 520, 168, 550, Kind::kValue, "ENGINE", kToneOff,
                   kOptionPanel, {0, 0, 62, 30}));
  t.push_back(Make(S, "value off", 50, 30, 230, 520, 230, 550, Kind::kValue, "OFF", kToneOff, kOptionPanel,
                   {1, 0, 49, 30}));
  t.push_back(Make(S, "value on", 50, 30, 280, 520, 280, 550, Kind::kValue, "ON", kToneOn, kOptionPanel,
                   {0, 0, 40, 30}));
  t.push_back(Make(S, "label effects", 60, 30, 320, 520, 320, 550, Kind::kTag, "SFX", 0, kOptionPanel,
                   {10, 0, 40, 30}));
  t.push_back(Make(S, "label music", 60, 30, 370, 520, 370, 550, Kind::kTag, "MUSIC", 0, kOptionPanel,
                   {10, 0, 50, 30}));

  // ---- img/csel.bmp: the menu heading ----
  t.push_back(Make(Atlas::kCsel, "heading", 520, 50, 0, 0, 0, 50, Kind::kHeading, "SELECT COURSE", 0,
                   kOverScene));
  return t;
}

}  // namespace

const std::vector<AtlasInfo>& Atlases() {
  static const std::vector<AtlasInfo> atlases = {
      {Atlas::kLogo, "img/logo.bmp", 330, 190},
      {Atlas::kAtt, "img/att.bmp", 740, 620},
      {Atlas::kSetlg, "img/setlg.bmp", 430, 580},
      {Atlas::kCsel, "img/csel.bmp", 520, 100},
  };
  return atlases;
}

const AtlasInfo& InfoOf(Atlas atlas) {
  for (const AtlasInfo& info : Atlases())
    if (info.atlas == atlas) return info;
  return Atlases().front();
}

const std::vector<Cell>& Cells() {
  static const std::vector<Cell> cells = BuildTable();
  return cells;
}

}  // namespace content::art
