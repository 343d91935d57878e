#include "content/art/painters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace content::art {

namespace {

// ---- the palette ----

// Pictures seen over the race scene or a course colour: a dark outline and a drop shadow.
constexpr uint32_t kInk = Rgb(26, 22, 38);
constexpr uint32_t kShadow = Rgb(0, 0, 0);

struct Tone {
  uint32_t top, bottom;
};
// Banner words: countdown, start, lap, finish, fall, time over.
constexpr Tone kBannerTones[6] = {
    {Rgb(255, 246, 150), Rgb(255, 150, 20)},  {Rgb(214, 255, 170), Rgb(40, 192, 72)},
    {Rgb(236, 250, 255), Rgb(80, 168, 255)},  {Rgb(255, 255, 236), Rgb(255, 196, 36)},
    {Rgb(255, 196, 170), Rgb(228, 44, 40)},   {Rgb(246, 214, 255), Rgb(168, 84, 236)},
};
constexpr int kLapTone = 2;
constexpr Tone kLight = {Rgb(252, 252, 252), Rgb(196, 212, 240)};   // light words and digits
constexpr Tone kAmber = {Rgb(255, 244, 160), Rgb(255, 150, 28)};    // the place digit
constexpr Tone kTitle = {Rgb(255, 252, 220), Rgb(255, 128, 24)};    // the game's name
constexpr Tone kRecord = {Rgb(255, 110, 100), Rgb(170, 18, 34)};     // the record badge
constexpr Tone kKeyFace = {Rgb(246, 246, 250), Rgb(200, 204, 216)}; // keycaps over the scene
constexpr uint32_t kGold = Rgb(255, 232, 120);
constexpr uint32_t kCream = Rgb(255, 248, 226);

// Pictures of the menu, seen on its flat greys.
constexpr uint32_t kTagColor = Rgb(66, 70, 84);     // labels: a dark tag
constexpr uint32_t kTagWords = Rgb(250, 250, 250);
constexpr uint32_t kCaptionWords = Rgb(70, 70, 78);
constexpr uint32_t kStripWords = Rgb(246, 246, 246);
constexpr uint32_t kStripKey = Rgb(232, 232, 236);
constexpr uint32_t kStripKeyLetter = Rgb(50, 52, 62);
constexpr uint32_t kValueTones[3] = {Rgb(30, 146, 64), Rgb(176, 58, 48), Rgb(32, 100, 196)};
constexpr uint32_t kMarker = Rgb(196, 40, 50);
constexpr uint32_t kPlateFace = Rgb(224, 224, 224);
constexpr uint32_t kPlateEdge = Rgb(178, 178, 178);
constexpr uint32_t kPlateWords = Rgb(112, 112, 112);
constexpr uint32_t kPlateSelected = Rgb(72, 76, 90);
constexpr uint32_t kPlateSelectedEdge = Rgb(44, 46, 56);
constexpr uint32_t kPointer = Rgb(255, 176, 40);

// ---- common pieces ----

struct Outline {
  double r;        // width of the dark outline around the shape
  int dx, dy;      // offset of the drop shadow (0, 0 for none)
};

Paint Ramp(const Tone& tone, double y0, double y1) { return Paint{tone.top, tone.bottom, y0, y1}; }
Paint Gloss(const Tone& tone, double y0, double y1) { return Paint::Gloss(tone.top, tone.bottom, y0, y1); }

TextInk Ink(Canvas& canvas, const std::string& text, const TextLook& look) {
  TextInk ink;
  if (!SetText(text, look, &ink)) canvas.Fail("no font to set \"" + text + "\"");
  return ink;
}

void Stamp(Canvas& canvas, Shape& shape, const TextInk& ink, const std::string& text, double x, double baseline) {
  if (!StampText(shape, ink, x, baseline)) canvas.Fail("\"" + text + "\" does not fit");
}

// The shape with a dark outline of width o.r and a shadow, its inside painted with fill; the letters'
// anti-aliasing blends into the outline, and the mask's edge is the outline's (or the shadow's) edge.
void DrawOutlined(Canvas& canvas, const Shape& body, const Paint& fill, const Outline& o, const char* what) {
  double x0, y0, x1, y1;
  if (!body.Bounds(&x0, &y0, &x1, &y1)) {
    canvas.Fail(std::string(what) + " is empty");
    return;
  }
  const double margin = 0.01;
  if (x0 - o.r < -margin || y0 - o.r < -margin || x1 + o.r + std::max(o.dx, 0) > canvas.width() + margin ||
      y1 + o.r + std::max(o.dy, 0) > canvas.height() + margin || x0 - o.r + std::min(o.dx, 0) < -margin) {
    char where[96];
    std::snprintf(where, sizeof where, " (ink %.1f..%.1f x %.1f..%.1f in %d x %d)", x0, x1, y0, y1,
                  canvas.width(), canvas.height());
    canvas.Fail(std::string(what) + " with its outline does not fit" + where);
  }
  // Every pixel the grown shape touches is outline, so each pixel the shape itself touches has outline
  // all round it and no anti-aliased pixel reaches the mask's edge.
  const Shape edge = body.Grown(o.r);
  if (o.dx || o.dy) canvas.Fill(edge.Moved(o.dx, o.dy), Paint::Flat(kShadow), 1);
  canvas.Fill(edge, Paint::Flat(kInk), 1);
  canvas.Blend(body, fill);
}

// Baseline that centres capitals of the look, with an outline and shadow, in a box of height h.
double CentredBaseline(double top, double h, const TextLook& look, const Outline& o) {
  const double cap = CapHeight(look);
  return top + (h + cap - o.dy) / 2.0;
}

// Words over the scene: outlined, with a ramp from the capitals' top to the baseline.
void OutlinedWords(Canvas& canvas, const std::string& text, const TextLook& look, const Tone& tone,
                   const Outline& o, double x, double baseline, bool centre_x, bool gloss = false) {
  const TextInk ink = Ink(canvas, text, look);
  Shape body(canvas.width(), canvas.height());
  const double pen = centre_x ? x - (ink.left + ink.right) / 2.0 : x - ink.left;
  Stamp(canvas, body, ink, text, pen, baseline);
  const double cap = CapHeight(look);
  DrawOutlined(canvas, body, gloss ? Gloss(tone, baseline - cap, baseline) : Ramp(tone, baseline - cap, baseline), o,
               text.c_str());
}

// Splits "[Z] or [SPACE]" into keycaps and words.
struct Piece {
  bool key;
  std::string text;
};
std::vector<Piece> Pieces(const std::string& s) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      const size_t end = s.find(']', i);
      out.push_back({true, s.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else {
      const size_t end = s.find('[', i);
      out.push_back({false, s.substr(i, end == std::string::npos ? std::string::npos : end - i)});
      i = end == std::string::npos ? s.size() : end;
    }
  }
  return out;
}

// Width of a run of spaces at the em.
double Spaces(const std::string& s, bool leading, double em) {
  int n = 0;
  if (leading) {
    while (n < static_cast<int>(s.size()) && s[n] == ' ') ++n;
  } else {
    for (int k = static_cast<int>(s.size()) - 1; k >= 0 && s[k] == ' '; --k) ++n;
  }
  return n * 0.32 * em;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// ---- race and title pictures ----

constexpr TextLook kBannerLook{Face::kBold, 50, 0.94, 0.12};
constexpr Outline kBannerOutline{3, 3, 3};

TextLook BannerLookFor(double h) {
  // The largest em up to the banner size whose outlined capitals fit the height with a pixel to spare.
  TextLook look = kBannerLook;
  const double cap = CapHeight(look);
  const double room = h - 2 - 2 * kBannerOutline.r - kBannerOutline.dy;
  if (cap > room) look.em = look.em * room / cap;
  return look;
}

void PaintBanner(const Cell& cell, Canvas& canvas) {
  const TextLook look = BannerLookFor(canvas.height());
  const double baseline = CentredBaseline(0, canvas.height(), look, kBannerOutline);
  if (cell.arg == kLapTone) {
    // Set flush right: the lap digit follows at once.
    const TextInk ink = Ink(canvas, cell.text, look);
    const double x = canvas.width() - kBannerOutline.r - kBannerOutline.dx - 4 - ink.Width();
    OutlinedWords(canvas, cell.text, look, kBannerTones[cell.arg], kBannerOutline, x, baseline, false, true);
    return;
  }
  OutlinedWords(canvas, cell.text, look, kBannerTones[cell.arg], kBannerOutline, canvas.width() / 2.0, baseline,
                true, true);
}

// The big digit beside the lap banner stands on the banner word's baseline (the lap banner is drawn at
// y 200 and this cell at y 165).
void PaintLapDigit(const Cell& cell, Canvas& canvas) {
  const double banner_baseline = CentredBaseline(0, 60, BannerLookFor(60), kBannerOutline);
  const double baseline = banner_baseline + 200 - 165;
  const TextLook look{Face::kBold, 82, 0.84, kBannerLook.slant};
  OutlinedWords(canvas, cell.text, look, kBannerTones[cell.arg], kBannerOutline, canvas.width() / 2.0 - 1.5,
                baseline, true, true);
}

void PaintRecordBadge(const Cell& cell, Canvas& canvas) {
  const Outline o{2, 2, 2};
  Shape plate(canvas.width(), canvas.height());
  plate.AddRect(o.r, o.r, canvas.width() - o.r - o.dx, canvas.height() - o.r - o.dy, 8);
  DrawOutlined(canvas, plate, Gloss(kRecord, 2, canvas.height() - 4), o, cell.name);
  const TextLook look{Face::kBold, 15.5, 0.96, 0.08};
  const TextInk ink = Ink(canvas, cell.text, look);
  Shape words(canvas.width(), canvas.height());
  const double baseline = (canvas.height() - o.dy + CapHeight(look)) / 2.0;
  Stamp(canvas, words, ink, cell.text, (canvas.width() - o.dx) / 2.0 - (ink.left + ink.right) / 2.0, baseline);
  canvas.Blend(words, Paint{Rgb(255, 255, 236), kGold, baseline - CapHeight(look), baseline});
}

void PaintLogo(const Cell& cell, Canvas& canvas) {
  const TextLook look{Face::kBold, 60, 0.9, 0.2};
  const Outline o{2.5, 4, 4};
  const TextInk ink = Ink(canvas, cell.text, look);
  const double cap = CapHeight(look);
  // Centred on the ink (the Q's tail hangs below the baseline).
  const double baseline = (canvas.height() + ink.top - ink.bottom - o.dy) / 2.0;
  // The word a little right of centre, so that word and streaks together sit in the middle.
  const double pen = canvas.width() / 2.0 + 20 - (ink.left + ink.right) / 2.0;
  Shape body(canvas.width(), canvas.height());
  Stamp(canvas, body, ink, cell.text, pen, baseline);
  // Three speed streaks running into the first letter, slanted like the letters.
  const double first = pen + ink.left;
  const double height[3] = {0.78, 0.5, 0.22};
  const double length[3] = {30, 46, 30};
  for (int k = 0; k < 3; ++k) {
    const double y = baseline - cap * height[k];
    const double right = first + look.slant * cap * height[k] + 4;
    body.AddRect(right - length[k], y - 3, right, y + 3, 3);
  }
  // A sticker edge: dark line, cream band, dark rim, shadow.
  const Shape band = body.Grown(2.5);
  DrawOutlined(canvas, band, Paint::Flat(kCream), o, cell.name);
  canvas.Blend(body.Grown(1.5), Paint::Flat(kInk));
  canvas.Blend(body, Gloss(kTitle, baseline - cap, baseline));
}

constexpr TextLook kHintLook{Face::kBold, 18, 0.8, 0.0};
constexpr Outline kHintOutline{2, 2, 2};

void PaintPressHint(const Cell& cell, Canvas& canvas) {
  const TextInk ink = Ink(canvas, cell.text, kHintLook);
  const double baseline = CentredBaseline(0, canvas.height(), kHintLook, kHintOutline);
  // Set flush right: the keys picture follows ten pixels to the right on the screen.
  OutlinedWords(canvas, cell.text, kHintLook, kLight,
                kHintOutline, canvas.width() - kHintOutline.r - kHintOutline.dx - 1 - ink.Width(), baseline, false);
}

// A keycap over the scene: light face, dark rim, shadow; its letter in ink on the face.
double SceneKeycap(Canvas& canvas, const std::string& label, double x, double y0, double y1) {
  const TextLook look{Face::kBold, 13.5, 0.95, 0.0};
  const TextInk ink = Ink(canvas, label, look);
  const double w = std::max(y1 - y0 + 1, ink.Width() + 12);
  Shape face(canvas.width(), canvas.height());
  face.AddRect(x, y0, x + w, y1, 3.5);
  DrawOutlined(canvas, face, Ramp(kKeyFace, y0, y1), Outline{1.5, 2, 2}, label.c_str());
  Shape letters(canvas.width(), canvas.height());
  const double baseline = (y0 + y1 + CapHeight(look)) / 2.0 - 0.5;
  Stamp(canvas, letters, ink, label, x + w / 2.0 - (ink.left + ink.right) / 2.0, baseline);
  canvas.Blend(letters, Paint::Flat(kInk));
  return w;
}

void PaintKeysHint(const Cell& cell, Canvas& canvas) {
  double x = 1.5;
  for (const Piece& piece : Pieces(cell.text)) {
    if (piece.key) {
      x += SceneKeycap(canvas, piece.text, x, 1.5, canvas.height() - 3.5) + 2;
      continue;
    }
    x += Spaces(piece.text, true, kHintLook.em);
    const std::string words = Trim(piece.text);
    const TextInk ink = Ink(canvas, words, kHintLook);
    const double baseline = CentredBaseline(0, canvas.height(), kHintLook, kHintOutline);
    OutlinedWords(canvas, words, kHintLook, kLight, kHintOutline, x + 2, baseline, false);
    x += ink.Width() + 4 + kHintOutline.dx + Spaces(piece.text, false, kHintLook.em);
  }
}

// ---- HUD glyphs ----

// Large glyphs stand on row 42 of their 30 x 50 cell, small ones on row 16 of 12 x 20.
constexpr double kLargeBaseline = 42;
constexpr TextLook kLargeLook{Face::kBold, 50, 0.72, 0.0};
constexpr Outline kLargeOutline{2, 2, 2};
constexpr double kSmallBaseline = 16;
constexpr TextLook kSmallLook{Face::kBold, 17.5, 0.72, 0.0};
constexpr Outline kSmallOutline{1, 1, 1};
constexpr TextLook kSmallLetterLook{Face::kBold, 17.5, 0.64, 0.0};  // place letters, one to a cell

void PaintLargeGlyph(const Cell& cell, Canvas& canvas) {
  const Tone& tone = cell.arg == 0 ? kLight : kAmber;
  const double cap = CapHeight(kLargeLook);
  if (std::string(cell.text) == ".") {
    Shape dot(canvas.width(), canvas.height());
    dot.AddRect(2, kLargeBaseline - 5, 6, kLargeBaseline, 1);
    DrawOutlined(canvas, dot, Ramp(tone, kLargeBaseline - cap, kLargeBaseline), kLargeOutline, cell.name);
    return;
  }
  OutlinedWords(canvas, cell.text, kLargeLook, tone, kLargeOutline, (canvas.width() - kLargeOutline.dx) / 2.0,
                kLargeBaseline, true);
}

void PaintSmallGlyph(const Cell& cell, Canvas& canvas) {
  const std::string text = cell.text;
  const double cap = CapHeight(kSmallLook);
  const Paint fill = Ramp(kLight, kSmallBaseline - cap, kSmallBaseline);
  Shape body(canvas.width(), canvas.height());
  if (text == ".") {
    body.AddRect(1, kSmallBaseline - 2, 3, kSmallBaseline);
    DrawOutlined(canvas, body, fill, Outline{1, 0, 1}, cell.name);
    return;
  }
  if (text == "-") {
    body.AddRect(2, kSmallBaseline - cap / 2 - 1.5, 9, kSmallBaseline - cap / 2 + 0.5);
    DrawOutlined(canvas, body, fill, kSmallOutline, cell.name);
    return;
  }
  const double centre = (canvas.width() - kSmallOutline.dx) / 2.0;
  if (text.size() > 1) {  // the lap label: left-aligned
    OutlinedWords(canvas, text, kSmallLook, kLight, kSmallOutline, kSmallOutline.r, kSmallBaseline, false);
    return;
  }
  OutlinedWords(canvas, text, cell.arg == 1 ? kSmallLetterLook : kSmallLook, kLight, kSmallOutline, centre,
                kSmallBaseline, true);
}

// ---- menu pictures ----

// A chequered flag on its pole, leaning like the letters; top-left corner of the cloth at (x, y).
void Flag(Canvas& canvas, double x, double y, double slant, const Outline& o) {
  const int cols = 5, rows = 4;
  const double size = 7;
  const double w = cols * size, h = rows * size;
  auto at = [&](double u, double v) {  // cloth point (u across, v down) with the lean
    return std::pair<double, double>{x + u + slant * (h - v), y + v};
  };
  Shape body(canvas.width(), canvas.height());
  const auto [ax, ay] = at(0, 0);
  const auto [bx, by] = at(w, 0);
  const auto [cx, cy] = at(w, h);
  const auto [dx, dy] = at(0, h);
  body.AddPolygon({ax, ay, bx, by, cx, cy, dx, dy});
  // The pole: from above the cloth down to well below it.
  const double pole_top = y - 3, pole_bottom = y + h + 7;
  body.AddPolygon({ax - 3 + slant * 3, pole_top, ax + slant * 3, pole_top, ax - slant * (pole_bottom - y - h),
                   pole_bottom, ax - 3 - slant * (pole_bottom - y - h), pole_bottom});
  DrawOutlined(canvas, body, Paint::Flat(kLight.top), o, "flag");
  Shape dark(canvas.width(), canvas.height());
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      if ((i + j) % 2 == 0) continue;
      const auto [p, q] = at(i * size, j * size);
      const auto [r, t] = at((i + 1) * size, j * size);
      const auto [u, v] = at((i + 1) * size, (j + 1) * size);
      const auto [m, n] = at(i * size, (j + 1) * size);
      dark.AddPolygon({p, q, r, t, u, v, m, n});
    }
  canvas.Blend(dark, Paint::Flat(kInk));
}

void PaintHeading(const Cell& cell, Canvas& canvas) {
  const TextLook look{Face::kBold, 40, 0.94, kBannerLook.slant};
  const double baseline = CentredBaseline(0, canvas.height(), look, kBannerOutline);
  const double cap = CapHeight(look);
  Flag(canvas, 12, baseline - cap, kBannerLook.slant, kBannerOutline);
  OutlinedWords(canvas, cell.text, look, kLight, kBannerOutline, 62, baseline, false, true);
}

// Words on a tag or on a panel, anti-aliased into what lies under them.
void FlatWords(Canvas& canvas, const std::string& text, const TextLook& look, uint32_t color, double x,
               double baseline, bool centre_x) {
  const TextInk ink = Ink(canvas, text, look);
  Shape words(canvas.width(), canvas.height());
  Stamp(canvas, words, ink, text, centre_x ? x - (ink.left + ink.right) / 2.0 : x - ink.left, baseline);
  canvas.Blend(words, Paint::Flat(color));
}

constexpr double kTagTop = 4, kTagBottom = 26;
constexpr TextLook kTagLook{Face::kBold, 14.5, 0.86, 0.0};

// A label: a flat dark tag across the whole content, its word centred in the word box.
void PaintTag(const Cell& cell, Canvas& canvas) {
  Shape tag(canvas.width(), canvas.height());
  tag.AddRect(0, kTagTop, canvas.width(), kTagBottom);
  canvas.Fill(tag, Paint::Flat(kTagColor));
  Rect box = cell.words.w ? cell.words : cell.content;
  const double x0 = box.x - cell.content.x + 2, x1 = box.Right() - cell.content.x - 2;
  const TextInk ink = Ink(canvas, cell.text, kTagLook);
  if (ink.Width() > x1 - x0) canvas.Fail(std::string("\"") + cell.text + "\" does not fit its tag");
  const double baseline = (kTagTop + kTagBottom + CapHeight(kTagLook)) / 2.0;
  FlatWords(canvas, cell.text, kTagLook, kTagWords, (x0 + x1) / 2.0, baseline, true);
}

void PaintGhostTag(const Cell&, Canvas& canvas) {
  Shape tag(canvas.width(), canvas.height());
  tag.AddRect(0, kTagTop, canvas.width(), kTagBottom);
  canvas.Fill(tag, Paint::Flat(kTagColor));
  // A sheet ghost: round head, straight sides, three scallops along the hem, two eyes.
  const double cx = canvas.width() / 2.0, top = kTagTop + 3, hem = kTagBottom - 3.5, r = 7;
  Shape ghost(canvas.width(), canvas.height());
  ghost.AddDisc(cx, top + r, r);
  ghost.AddRect(cx - r, top + r, cx + r, hem);
  for (int k = 0; k < 3; ++k) ghost.AddDisc(cx - r + r / 3.0 + k * (2 * r / 3.0), hem, r / 3.0);
  Shape eyes(canvas.width(), canvas.height());
  eyes.AddEllipse(cx - 2.8, top + r - 0.5, 1.6, 2.2);
  eyes.AddEllipse(cx + 2.8, top + r - 0.5, 1.6, 2.2);
  ghost.Remove(eyes);
  canvas.Blend(ghost, Paint::Flat(kTagWords));
}

constexpr TextLook kValueLook{Face::kBold, 16.5, 0.84, 0.0};

void PaintValue(const Cell& cell, Canvas& canvas) {
  const double baseline = (canvas.height() + CapHeight(kValueLook)) / 2.0;
  FlatWords(canvas, cell.text, kValueLook, kValueTones[cell.arg], 2, baseline, false);
}

void PaintReplayMarker(const Cell& cell, Canvas& canvas) {
  const TextLook look = kTagLook;
  const TextInk ink = Ink(canvas, cell.text, look);
  const double w = ink.Width() + 36;
  Shape pill(canvas.width(), canvas.height());
  pill.AddRect(0, kTagTop, w, kTagBottom, (kTagBottom - kTagTop) / 2.0);
  canvas.Blend(pill, Paint::Flat(kMarker));
  const double mid = (kTagTop + kTagBottom) / 2.0;
  Shape play(canvas.width(), canvas.height());
  play.AddPolygon({10, mid - 5.5, 19, mid, 10, mid + 5.5});
  canvas.Blend(play, Paint::Flat(kTagWords));
  FlatWords(canvas, cell.text, look, kTagWords, 25, mid + CapHeight(look) / 2.0, false);
}

// Keycaps and words along a line: captions on the option panels, strips on the menu's background.
void PaintKeyLine(const Cell& cell, Canvas& canvas, bool on_panel) {
  const TextLook words_look{Face::kRegular, 15, 1.0, 0.0};
  const TextLook key_look{Face::kBold, 12, 1.0, 0.0};
  const uint32_t key_face = on_panel ? kTagColor : kStripKey;
  const uint32_t key_letter = on_panel ? kTagWords : kStripKeyLetter;
  const uint32_t words_color = on_panel ? kCaptionWords : kStripWords;
  const double y0 = 2.5, y1 = 21.5, baseline = (y0 + y1 + CapHeight(words_look)) / 2.0;
  double x = 2;
  for (const Piece& piece : Pieces(cell.text)) {
    if (piece.key) {
      const TextInk ink = Ink(canvas, piece.text, key_look);
      const double w = std::max(y1 - y0, ink.Width() + 10);
      Shape cap(canvas.width(), canvas.height());
      cap.AddRect(x, y0, x + w, y1, 3.5);
      canvas.Blend(cap, Paint::Flat(key_face));
      FlatWords(canvas, piece.text, key_look, key_letter, x + w / 2.0, (y0 + y1 + CapHeight(key_look)) / 2.0, true);
      x += w + 2;
      continue;
    }
    x += Spaces(piece.text, true, words_look.em);
    const std::string words = Trim(piece.text);
    if (!words.empty()) {
      const TextInk ink = Ink(canvas, words, words_look);
      FlatWords(canvas, words, words_look, words_color, x + 3, baseline, false);
      x += ink.Width() + 5;
    }
    x += Spaces(piece.text, false, words_look.em);
  }
}

void PaintPlate(const Cell& cell, Canvas& canvas) {
  const bool selected = cell.arg != 0;
  const double y0 = 3, y1 = canvas.height() - 3, r = 9;
  Shape outer(canvas.width(), canvas.height());
  outer.AddRect(0.5, y0, canvas.width() - 0.5, y1, r);
  Shape inner(canvas.width(), canvas.height());
  inner.AddRect(2.5, y0 + 2, canvas.width() - 2.5, y1 - 2, r - 2);
  const TextLook look{Face::kBold, 21, 0.94, 0.0};
  const double baseline = (y0 + y1 + CapHeight(look)) / 2.0;
  if (!selected) {
    canvas.Blend(outer, Paint::Flat(kPlateEdge));
    canvas.Blend(inner, Paint::Flat(kPlateFace));
    FlatWords(canvas, cell.text, look, kPlateWords, 18, baseline, false);
    return;
  }
  // The selected plate wraps the course digit like a bracket: dark above, left and below it, open to
  // the right, and light where the digit and the white edge the game gives it may fall (rows 3..46).
  Shape dark(canvas.width(), canvas.height());
  dark.AddRect(0.5, 1, canvas.width(), canvas.height() - 1, r);
  dark.AddRect(canvas.width() - 40, 1, canvas.width(), canvas.height() - 1);
  Shape face(canvas.width(), canvas.height());
  face.AddRect(2.5, 3, canvas.width(), canvas.height() - 3, r - 2);
  face.AddRect(canvas.width() - 40, 3, canvas.width(), canvas.height() - 3);
  canvas.Blend(dark, Paint::Flat(kPlateSelectedEdge));
  canvas.Blend(face, Paint{Rgb(92, 98, 116), kPlateSelected, 3, canvas.height() - 3.0});
  Shape well(canvas.width(), canvas.height());
  well.AddRect(147, 3, canvas.width() + 8, canvas.height() - 3, 6);
  canvas.Blend(well, Paint::Flat(Rgb(250, 250, 250)));
  Shape pointer(canvas.width(), canvas.height());
  const double mid = canvas.height() / 2.0;
  pointer.AddPolygon({10, mid - 7, 20, mid, 10, mid + 7});
  canvas.Blend(pointer, Paint::Flat(kPointer));
  FlatWords(canvas, cell.text, look, Rgb(250, 250, 250), 28, baseline, false);
}

}  // namespace

void PaintCell(const Cell& cell, Canvas& canvas) {
  switch (cell.kind) {
    case Kind::kLogo: PaintLogo(cell, canvas); break;
    case Kind::kPressHint: PaintPressHint(cell, canvas); break;
    case Kind::kKeysHint: PaintKeysHint(cell, canvas); break;
    case Kind::kBanner: PaintBanner(cell, canvas); break;
    case Kind::kLapDigit: PaintLapDigit(cell, canvas); break;
    case Kind::kRecordBadge: PaintRecordBadge(cell, canvas); break;
    case Kind::kPlate: PaintPlate(cell, canvas); break;
    case Kind::kLargeGlyph: PaintLargeGlyph(cell, canvas); break;
    case Kind::kSmallGlyph: PaintSmallGlyph(cell, canvas); break;
    case Kind::kHeading: PaintHeading(cell, canvas); break;
    case Kind::kTag: PaintTag(cell, canvas); break;
    case Kind::kGhostTag: PaintGhostTag(cell, canvas); break;
    case Kind::kValue: PaintValue(cell, canvas); break;
    case Kind::kReplayMarker: PaintReplayMarker(cell, canvas); break;
    case Kind::kCaption: PaintKeyLine(cell, canvas, true); break;
    case Kind::kStrip: PaintKeyLine(cell, canvas, false); break;
  }
}

}  // namespace content::art
