// The four atlas bitmaps as the content builder writes them: every picture the screens copy is a
// proper masked picture at its place, nothing lies outside the pictures, pictures laid next to each
// other on the screen do not cover each other's ink, pictures seen over the race scene have dark edges,
// and the bytes are the same on every build.
//
// To refresh the PNG copies of the atlases under docs/:
//   QUIRVANE_ART_DOCS=$PWD/docs build-art/quirvane_tests --gtest_filter=ArtAtlases.ExportsPngCopies
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/art/atlases.h"
#include "content/art/cells.h"
#include "content/content.h"
#include "platform/bmp.h"
#include "platform/surface.h"
#include "test_support.h"

namespace {

using platform::Surface;
using testing_support::ReadFile;
using testing_support::TempDir;

enum AtlasId { kLogo, kAtt, kSetlg, kCsel };
const char* const kFiles[4] = {"img/logo.bmp", "img/att.bmp", "img/setlg.bmp", "img/csel.bmp"};
const int kSizes[4][2] = {{330, 190}, {740, 620}, {430, 580}, {520, 100}};

// Every picture the title, the menu and the race copy, with the rectangles they copy it from.
struct Sprite {
  std::string name;
  AtlasId atlas;
  int w, h;
  int mx, my;  // mask
  int ix, iy;  // image
};

std::vector<Sprite> GameSprites() {
  std::vector<Sprite> s = {
      {"title upper", kAtt, 410, 70, 0, 310, 0, 240},
      {"title lower left", kAtt, 60, 25, 410, 145, 410, 120},
      {"title lower right", kAtt, 146, 25, 410, 195, 410, 170},
      {"countdown", kAtt, 324, 60, 0, 60, 0, 0},
      {"time over", kAtt, 330, 60, 0, 560, 0, 500},
      {"start", kAtt, 160, 60, 0, 180, 0, 120},
      {"lap", kAtt, 160, 60, 400, 60, 400, 0},
      {"finish", kAtt, 240, 60, 160, 180, 160, 120},
      {"new record", kAtt, 180, 25, 410, 345, 410, 320},
      {"fall", kAtt, 500, 60, 0, 440, 0, 380},
      {"plate selected", kAtt, 180, 50, 560, 270, 560, 220},
      {"plate", kAtt, 150, 50, 410, 270, 410, 220},
      {"small lap label", kLogo, 36, 20, 132, 120, 132, 100},
      {"record label", kSetlg, 53, 30, 250, 430, 250, 400},
      {"target label", kSetlg, 80, 30, 290, 430, 290, 400},
      {"ghost label", kSetlg, 40, 30, 10, 430, 10, 400},
      {"ghost off", kSetlg, 60, 30, 370, 430, 370, 400},
      {"ghost set 0", kSetlg, 100, 30, 50, 430, 50, 400},
      {"ghost set 1", kSetlg, 100, 30, 150, 430, 150, 400},
      {"ghost records", kSetlg, 200, 30, 0, 490, 0, 460},
      {"ghost caption", kSetlg, 430, 25, 0, 75, 0, 50},
      {"replay marker", kSetlg, 160, 30, 270, 490, 270, 460},
      {"replay caption", kSetlg, 430, 25, 0, 25, 0, 0},
      {"music label", kSetlg, 60, 30, 370, 550, 370, 520},
      {"off", kSetlg, 50, 30, 230, 550, 230, 520},
      {"on", kSetlg, 50, 30, 280, 550, 280, 520},
      {"music caption", kSetlg, 430, 25, 0, 375, 0, 350},
      {"effects label", kSetlg, 60, 30, 320, 550, 320, 520},
      {"effects word", kSetlg, 63, 30, 168, 550, 168, 520},
      {"effects caption", kSetlg, 430, 25, 0, 325, 0, 300},
      {"frame-skip label", kSetlg, 40, 30, 120, 550, 120, 520},
      {"frame-skip caption", kSetlg, 430, 25, 0, 125, 0, 100},
      {"bottom strip 1", kSetlg, 430, 25, 0, 275, 0, 250},
      {"bottom strip 2", kSetlg, 430, 25, 0, 225, 0, 200},
      {"heading", kCsel, 520, 50, 0, 50, 0, 0},
  };
  for (int lap = 0; lap < 3; ++lap)
    s.push_back({"lap digit " + std::to_string(lap), kAtt, 60, 100, 560 + 60 * lap, 100, 560 + 60 * lap, 0});
  for (int c = 0; c <= 10; ++c) {
    s.push_back({"large " + std::to_string(c), kLogo, 30, 50, 30 * c, 50, 30 * c, 0});
    s.push_back({"large second " + std::to_string(c), kLogo, 30, 50, 30 * c, 50, 30 * c, 140});
  }
  for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19})
    s.push_back({"small " + std::to_string(c), kLogo, 12, 20, 12 * c, 120, 12 * c, 100});
  for (int k = 0; k < 4; ++k)
    s.push_back({"frame-skip " + std::to_string(k), kSetlg, 30, 30, 30 * k, 550, 30 * k, 520});
  return s;
}

const Sprite& Find(const std::string& name) {
  static const std::vector<Sprite> sprites = GameSprites();
  for (const Sprite& s : sprites)
    if (s.name == name) return s;
  ADD_FAILURE() << "no sprite " << name;
  return sprites.front();
}

// The atlases of one build, shared by the tests of this file.
class ArtAtlases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::string error;
    built_ = content::BuildArt(dir_->str(), &error);
    error_ = new std::string(error);
    atlases_ = new std::vector<Surface>(4);
    for (int a = 0; a < 4 && built_; ++a)
      loaded_[a] = platform::LoadBmp((dir_->path() / kFiles[a]).string(), (*atlases_)[a]);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete error_;
    delete atlases_;
  }
  void SetUp() override {
    ASSERT_TRUE(built_) << *error_;
    for (int a = 0; a < 4; ++a) ASSERT_TRUE(loaded_[a]) << kFiles[a];
  }
  static const Surface& Atlas(AtlasId a) { return (*atlases_)[a]; }

  static TempDir* dir_;
  static bool built_;
  static bool loaded_[4];
  static std::string* error_;
  static std::vector<Surface>* atlases_;
};

TempDir* ArtAtlases::dir_ = nullptr;
bool ArtAtlases::built_ = false;
bool ArtAtlases::loaded_[4] = {false, false, false, false};
std::string* ArtAtlases::error_ = nullptr;
std::vector<Surface>* ArtAtlases::atlases_ = nullptr;

TEST_F(ArtAtlases, FilesHaveTheirSizes) {
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(Atlas(AtlasId(a)).width(), kSizes[a][0]) << kFiles[a];
    EXPECT_EQ(Atlas(AtlasId(a)).height(), kSizes[a][1]) << kFiles[a];
  }
}

// Mask binary; image white exactly where the mask is black; some ink, in more than one colour.
TEST_F(ArtAtlases, EveryPictureIsMaskedAtItsPlace) {
  for (const Sprite& s : GameSprites()) {
    SCOPED_TRACE(s.name);
    const Surface& atlas = Atlas(s.atlas);
    int opaque = 0, faults = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < s.h && faults < 3; ++y)
      for (int x = 0; x < s.w && faults < 3; ++x) {
        const uint32_t mask = atlas.Pixel(s.mx + x, s.my + y);
        const uint32_t image = atlas.Pixel(s.ix + x, s.iy + y);
        if (mask != 0xFFFFFF && mask != 0x000000) {
          ADD_FAILURE() << "mask not binary at " << x << "," << y << ": " << std::hex << mask;
          ++faults;
        } else if ((mask == 0x000000) != (image == 0xFFFFFF)) {
          ADD_FAILURE() << "image " << std::hex << image << " under mask " << mask << " at " << std::dec << x << ","
                        << y;
          ++faults;
        }
        if (mask == 0xFFFFFF) {
          ++opaque;
          colours.insert(image);
        }
      }
    EXPECT_GT(opaque, 0) << "empty";
    EXPECT_GE(colours.size(), 2u) << "a blot of one colour";
  }
}

// Pixels that belong to no picture are white.
TEST_F(ArtAtlases, NothingOutsideThePictures) {
  const std::vector<Sprite> sprites = GameSprites();
  for (int a = 0; a < 4; ++a) {
    const Surface& atlas = Atlas(AtlasId(a));
    std::vector<uint8_t> used(static_cast<size_t>(atlas.width()) * atlas.height(), 0);
    for (const Sprite& s : sprites) {
      if (s.atlas != a) continue;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          used[static_cast<size_t>(s.my + y) * atlas.width() + s.mx + x] = 1;
          used[static_cast<size_t>(s.iy + y) * atlas.width() + s.ix + x] = 1;
        }
    }
    int strays = 0;
    for (int y = 0; y < atlas.height(); ++y)
      for (int x = 0; x < atlas.width(); ++x)
        if (!used[static_cast<size_t>(y) * atlas.width() + x] && atlas.Pixel(x, y) != 0xFFFFFF && strays++ < 3)
          ADD_FAILURE() << kFiles[a] << ": stray pixel at " << x << "," << y;
  }
}

// The drawing table's cells overlap only where the screens make two pictures share pixels: the record
// and target labels, three pairs along the on/off row, and the two colourings of a large glyph, which
// share one mask. Any other overlap would let one picture overwrite another in the atlas.
TEST_F(ArtAtlases, CellsOverlapOnlyWhereTheyShare) {
  using content::art::Cell;
  using content::art::Rect;
  std::set<std::pair<std::string, std::string>> expected = {
      {"label record", "label target"},
      {"value engine off word", "value off"},
      {"value on", "label effects"},
      {"label effects", "label music"},
  };
  for (int c = 0; c <= 10; ++c) {
    const std::string first = c < 10 ? "large " + std::to_string(c) : "large point";
    expected.insert({first, first + " second"});
  }
  auto meet = [](const Rect& a, const Rect& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
  };
  std::set<std::pair<std::string, std::string>> found;
  const std::vector<Cell>& cells = content::art::Cells();
  for (size_t i = 0; i < cells.size(); ++i)
    for (size_t j = i + 1; j < cells.size(); ++j) {
      const Cell& a = cells[i];
      const Cell& b = cells[j];
      if (a.atlas != b.atlas) continue;
      if (meet(a.Image(), b.Image()) || meet(a.Image(), b.Mask()) || meet(a.Mask(), b.Image()) ||
          meet(a.Mask(), b.Mask()))
        found.insert({a.name, b.name});
    }
  for (const auto& pair : found)
    EXPECT_TRUE(expected.count(pair)) << pair.first << " overlaps " << pair.second;
  for (const auto& pair : expected)
    EXPECT_TRUE(found.count(pair)) << pair.first << " and " << pair.second << " should share pixels";
}

// Pictures the screens lay next to or over each other, in drawing order: no picture's opaque pixels
// may fall on an earlier picture's opaque pixels (the decimal point between two digits, a caption to
// the right of its value, the record badge under the finish word, the two bottom strips, ...).
struct Placed {
  std::string sprite;
  int dx, dy;
};

std::vector<std::pair<std::string, std::vector<Placed>>> Layouts() {
  std::vector<std::pair<std::string, std::vector<Placed>>> out;
  // Race time and the menu's time cells (the same cells: digits 30 apart, the point over both).
  for (int d = 0; d < 10; ++d) {
    const std::string g = "large " + std::to_string(d);
    out.push_back({"race time " + std::to_string(d),
                   {{g, 500, 5}, {g, 530, 5}, {"large 10", 550, 5}, {g, 570, 5}, {g, 600, 5}}});
    const std::string s = "small " + std::to_string(d);
    out.push_back({"lap row " + std::to_string(d),
                   {{s, 570, 60}, {s, 582, 60}, {"small 14", 591, 60}, {s, 598, 60}, {s, 610, 60},
                    {"small lap label", 510, 60}, {s, 545, 60}}});
    out.push_back({"speed and place " + std::to_string(d),
                   {{s, 22, 430}, {s, 34, 430}, {s, 46, 430}, {"small 16", 20, 5}, {"small 17", 33, 5},
                    {"small 18", 46, 5}, {"small 19", 59, 5}, {"large second " + std::to_string(d), 25, 30},
                    {"small 15", 55, 60}, {s, 70, 60}}});
  }
  out.push_back({"empty lap row",
                 {{"small 10", 570, 60}, {"small 10", 582, 60}, {"small 14", 591, 60}, {"small 10", 598, 60},
                  {"small 10", 610, 60}, {"small lap label", 510, 60}, {"small 1", 545, 60}}});
  out.push_back({"title", {{"title upper", 112, 50}, {"title lower left", 200, 300}, {"title lower right", 270, 300}}});
  out.push_back({"lap banner 2", {{"lap", 210, 200}, {"lap digit 1", 370, 165}}});
  out.push_back({"lap banner 3", {{"lap", 210, 200}, {"lap digit 2", 370, 165}}});
  out.push_back({"finish with record", {{"finish", 195, 200}, {"new record", 370, 245}}});
  out.push_back({"course list",
                 {{"plate", 30, 130}, {"plate selected", 30, 200}, {"plate", 30, 270}, {"plate", 30, 340}}});
  out.push_back({"panel 1", {{"record label", 270, 115}, {"target label", 270, 175}}});
  out.push_back({"panel 2 set 1",
                 {{"ghost label", 270, 280}, {"ghost set 1", 320, 280}, {"ghost caption", 280, 310},
                  {"replay marker", 270, 220}, {"replay caption", 280, 250}}});
  out.push_back({"panel 2 records", {{"ghost label", 270, 280}, {"ghost records", 320, 280}, {"ghost caption", 280, 310}}});
  out.push_back({"panel 2 off", {{"ghost label", 270, 280}, {"ghost off", 320, 280}, {"ghost caption", 280, 310}}});
  for (const char* music : {"off", "on"})
    for (int se = 0; se < 3; ++se) {
      std::vector<Placed> p = {{"music label", 260, 350}, {music, 330, 350}, {"music caption", 350, 355},
                               {"effects label", 260, 380}};
      p.push_back({se == 2 ? "on" : "off", 330 + 63 * (se % 2), 380});
      if (se == 1) p.push_back({"effects word", 330, 380});
      p.push_back({"effects caption", 350, 385});
      for (int k = 0; k < 4; ++k) {
        std::vector<Placed> q = p;
        q.push_back({"frame-skip label", 270, 410});
        q.push_back({"frame-skip " + std::to_string(k), 330, 410});
        q.push_back({"frame-skip caption", 280, 415});
        q.push_back({"bottom strip 1", -37, 450});
        q.push_back({"bottom strip 2", 218, 450});
        out.push_back({std::string("panel 3 music ") + music + " effects " + std::to_string(se) + " skip " +
                           std::to_string(k),
                       q});
      }
    }
  return out;
}

TEST_F(ArtAtlases, PicturesLaidTogetherDoNotCoverEachOther) {
  for (const auto& [name, placed] : Layouts()) {
    SCOPED_TRACE(name);
    std::vector<int> owner(640 * 480, -1);
    int faults = 0;
    for (size_t n = 0; n < placed.size() && faults < 3; ++n) {
      const Sprite& s = Find(placed[n].sprite);
      const Surface& atlas = Atlas(s.atlas);
      for (int y = 0; y < s.h && faults < 3; ++y)
        for (int x = 0; x < s.w && faults < 3; ++x) {
          const int sx = placed[n].dx + x, sy = placed[n].dy + y;
          if (sx < 0 || sy < 0 || sx >= 640 || sy >= 480) continue;
          if (atlas.Pixel(s.mx + x, s.my + y) != 0xFFFFFF) continue;
          int& who = owner[static_cast<size_t>(sy) * 640 + sx];
          if (who >= 0) {
            ADD_FAILURE() << placed[n].sprite << " covers " << placed[static_cast<size_t>(who)].sprite << " at " << sx
                          << "," << sy;
            ++faults;
          }
          who = static_cast<int>(n);
        }
    }
  }
}

// The game lays the course digit over the selected plate at x 180 and gives it a white edge either
// side (its mask also at x 179 and 181): the plate under the digit is light there, so no white sliver
// shows on a dark face.
TEST_F(ArtAtlases, CourseDigitSitsOnALightWell) {
  const Sprite& plate = Find("plate selected");
  const Surface& att = Atlas(kAtt);
  const Surface& logo = Atlas(kLogo);
  for (int d = 1; d <= 4; ++d) {
    SCOPED_TRACE(d);
    Surface screen(640, 480, platform::Rgb(250, 250, 250));
    screen.BitBltOr(30, 130, plate.w, plate.h, att, plate.mx, plate.my);
    screen.BitBltAnd(30, 130, plate.w, plate.h, att, plate.ix, plate.iy);
    const Surface before = screen;
    for (int x : {179, 181, 180}) screen.BitBltOr(x, 130, 30, 50, logo, 30 * d, 50);
    screen.BitBltAnd(180, 130, 30, 50, logo, 30 * d, 0);
    int slivers = 0;
    for (int y = 130; y < 180; ++y)
      for (int x = 179; x <= 210; ++x) {
        const uint32_t now = screen.Pixel(x, y);
        if (now != 0xFFFFFF || before.Pixel(x, y) == 0xFFFFFF) continue;
        const uint32_t under = before.Pixel(x, y);
        const int lightest = std::max({(under >> 16) & 255, (under >> 8) & 255, under & 255});
        if (lightest < 224 && slivers++ < 3) ADD_FAILURE() << "white edge over a dark pixel at " << x << "," << y;
      }
  }
}

// Pictures seen over the race scene or a course colour end in their dark outline or shadow: every
// opaque pixel next to a transparent one (or at the cell's border) is dark, so no light fringe shows.
TEST_F(ArtAtlases, SceneEdgesAreDark) {
  const std::vector<Surface>& atlases = *atlases_;
  for (const content::art::Cell& cell : content::art::Cells()) {
    if (cell.backdrop != content::art::kOverScene) continue;
    SCOPED_TRACE(cell.name);
    const Surface& atlas = atlases[static_cast<size_t>(cell.atlas)];
    auto opaque = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < cell.w && y < cell.h && atlas.Pixel(cell.mx + x, cell.my + y) == 0xFFFFFF;
    };
    int faults = 0;
    for (int y = 0; y < cell.h; ++y)
      for (int x = 0; x < cell.w; ++x) {
        if (!opaque(x, y)) continue;
        if (opaque(x - 1, y) && opaque(x + 1, y) && opaque(x, y - 1) && opaque(x, y + 1)) continue;
        const uint32_t c = atlas.Pixel(cell.ix + x, cell.iy + y);
        const int lightest = std::max({(c >> 16) & 255, (c >> 8) & 255, c & 255});
        if (lightest > 64 && faults++ < 3)
          ADD_FAILURE() << "light edge " << std::hex << c << std::dec << " at " << x << "," << y;
      }
  }
}

TEST_F(ArtAtlases, SameBytesOnEveryBuild) {
  TempDir again;
  std::string error;
  ASSERT_TRUE(content::BuildArt(again.str(), &error)) << error;
  for (const char* file : kFiles) {
    const std::string first = ReadFile(dir_->path() / file), second = ReadFile(again.path() / file);
    EXPECT_FALSE(first.empty()) << file;
    EXPECT_TRUE(first == second) << file << " differs between two builds";
  }
}

TEST_F(ArtAtlases, UnwritableFolderIsReported) {
  TempDir dir;
  testing_support::WriteFile(dir.path() / "img", "not a folder");
  std::string error;
  EXPECT_FALSE(content::BuildArt(dir.str(), &error));
  EXPECT_NE(error.find("img"), std::string::npos) << error;
}

// The builder draws with the system's typefaces but leaves the game's text on its own font, which is
// looked for in the working directory: where there is none, text still draws nothing after a build.
TEST_F(ArtAtlases, LeavesTheGameFontAlone) {
  TempDir dir;
  testing_support::ScopedChdir cd(dir.path());
  Surface s(200, 40, 0xFFFFFF);
  s.fore_color = 0;
  s.font_size = 18;
  s.Text(2, 2, "Quirvane");
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) ASSERT_EQ(s.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

// PNG copies for looking at: one per atlas, a PNG of the atlas's size.
TEST_F(ArtAtlases, ExportsPngCopies) {
  TempDir temp;
  const char* docs = std::getenv("QUIRVANE_ART_DOCS");
  const std::string dir = docs && *docs ? docs : temp.str();
  std::string error;
  ASSERT_TRUE(content::art::SaveAtlasPngs(*atlases_, dir, &error)) << error;
  const char* names[4] = {"atlas-logo.png", "atlas-att.png", "atlas-setlg.png", "atlas-csel.png"};
  for (int a = 0; a < 4; ++a) {
    const std::string png = ReadFile(std::filesystem::path(dir) / names[a]);
    ASSERT_GT(png.size(), 24u) << names[a];
    EXPECT_EQ(png.substr(1, 3), "PNG") << names[a];
    auto be32 = [&](size_t at) {
      return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
             (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), uint32_t(kSizes[a][0])) << names[a];
    EXPECT_EQ(be32(20), uint32_t(kSizes[a][1])) << names[a];
  }
}

}  // namespace
