/*
 * Turns the cell table into atlas pictures and writes them out, as bitmaps for the game or as PNGs
 * for viewing. DrawAtlases has each cell painted on a canvas of its own, then copies it into the
 * atlas twice, as an image and as a black and white mask. An owner map per atlas remembers which
 * cell last wrote a pixel, so cells may overlap only where they agree. Surfaces, owner maps and
 * file names are matched by position in Atlases(). BuildArt saves nothing unless the whole table
 * was drawn without a fault.
 */
#include "content/art/atlases.h"

#include <filesystem>

#include "content/art/painters.h"
#include "content/art/raster.h"
#include "content/content.h"
#include "platform/bmp.h"
#include "platform/font.h"
#include "platform/png.h"

namespace content::art {

namespace {

constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Points the font layer at the system's typefaces while the atlases are drawn, and back at the game's
// own font afterwards, so that text drawn later in the same process is unchanged.
class FontScope {
 public:
  FontScope() { SetFontFiles(kRegularFont, kBoldFont); }
  ~FontScope() {
    platform::SetFontPath(platform::kFontPath);
    SetFontFiles(kRegularFont, kBoldFont);
  }
};

bool Inside(const Rect& r, const AtlasInfo& info) {
  // Right and bottom are exclusive: a cell 60 wide at x 680 just fits an atlas 740 wide.
  return r.x >= 0 && r.y >= 0 && r.Right() <= info.width && r.Bottom() <= info.height;
}

// Collects the faults, one a line (the first of each picture); drawing goes on so that every picture
// can still be looked at.
void Note(std::string* error, const std::string& message) {
  if (error->find(message) != std::string::npos) return;
  if (!error->empty()) *error += "\n";
  *error += message;
}

std::string At(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

}  // namespace

bool DrawAtlases(std::vector<platform::Surface>* atlases, std::string* error) {
  FontScope fonts;
  const std::vector<AtlasInfo>& infos = Atlases();
  atlases->clear();
  std::vector<std::vector<int>> owner;
  for (const AtlasInfo& info : infos) {
    atlases->emplace_back(info.width, info.height, 0xFFFFFF);
    owner.emplace_back(static_cast<size_t>(info.width) * info.height, -1);
  }
  error->clear();
  const std::vector<Cell>& cells = Cells();
  for (size_t n = 0; n < cells.size(); ++n) {
    const Cell& cell = cells[n];
    // The enumerator serves directly as an index, so the Atlas values must keep the order of
    // Atlases().
    const size_t a = static_cast<size_t>(cell.atlas);
    const AtlasInfo& info = infos[a];
    platform::Surface& surface = (*atlases)[a];
    // The copy loop below indexes the owner map without checks, so a cell that fails here is
    // skipped before anything is painted.
    if (!Inside(cell.Image(), info) || !Inside(cell.Mask(), info) || cell.content.x < 0 || cell.content.y < 0 ||
        cell.content.Right() > cell.w || cell.content.Bottom() > cell.h) {
      Note(error, std::string(cell.name) + ": rectangle outside its atlas or cell");
      continue;
    }
    Canvas canvas(cell.content.w, cell.content.h, cell.backdrop != kOverScene,
                  static_cast<uint32_t>(cell.backdrop == kOverScene ? 0 : cell.backdrop));
    PaintCell(cell, canvas);
    if (!canvas.error().empty()) Note(error, std::string(cell.name) + ": " + canvas.error());
    for (int y = 0; y < cell.h; ++y)
      for (int x = 0; x < cell.w; ++x) {
        // Cell to canvas coordinates: with content starting at column 3 and 4 wide, cell columns 3
        // to 6 become 0 to 3 and the others stay transparent.
        const int cx = x - cell.content.x, cy = y - cell.content.y;
        const bool in_content = cx >= 0 && cy >= 0 && cx < canvas.width() && cy < canvas.height();
        const bool opaque = in_content && canvas.Opaque(cx, cy);
        const uint32_t image = opaque ? canvas.Color(cx, cy) : 0xFFFFFF;
        // White in the image marks the pixels outside the picture, so a painted pixel may not have
        // that colour.
        if (opaque && image == 0xFFFFFF) Note(error, std::string(cell.name) + ": pure white inside the picture at " + At(x, y));
        // When the mask is ORed onto the screen and the image then ANDed, an opaque pixel turns
        // white and takes the image colour, while a transparent one is ORed with 0 and ANDed with
        // white and so keeps the background.
        const uint32_t mask = opaque ? 0xFFFFFF : 0x000000;
        const struct {
          int px, py;
          uint32_t value;
        } writes[2] = {{cell.ix + x, cell.iy + y, image}, {cell.mx + x, cell.my + y, mask}};
        for (const auto& w : writes) {
          int& who = owner[a][static_cast<size_t>(w.py) * info.width + w.px];
          // Compared before the write, while the earlier value is still there. The record and
          // target labels, for instance, share 13 columns and must give them equal pixels.
          if (who >= 0 && surface.Pixel(w.px, w.py) != w.value) {
            Note(error, std::string(cell.name) + " and " + cells[static_cast<size_t>(who)].name +
                            " disagree about the shared pixel " + At(w.px, w.py) + " of " + info.file);
          }
          who = static_cast<int>(n);
          surface.SetPixel(w.px, w.py, w.value);
        }
      }
  }
  return error->empty();
}

bool SaveAtlasPngs(const std::vector<platform::Surface>& atlases, const std::string& dir, std::string* error) {
  for (size_t k = 0; k < atlases.size() && k < Atlases().size(); ++k) {
    // Only the stem is kept, so img/logo.bmp becomes atlas-logo.png directly in dir, which must
    // already exist.
    const std::string stem = std::filesystem::path(Atlases()[k].file).stem().string();
    const std::string path = (std::filesystem::path(dir) / ("atlas-" + stem + ".png")).string();
    if (!platform::SavePng(path, atlases[k])) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace content::art

namespace content {

bool BuildArt(const std::string& dir, std::string* error) {
  const std::filesystem::path img = std::filesystem::path(dir) / "img";
  std::error_code ec;
  std::filesystem::create_directories(img, ec);
  if (ec || !std::filesystem::is_directory(img)) {
    *error = "cannot create " + img.string();
    return false;
  }
  std::vector<platform::Surface> atlases;
  // All atlases are drawn before the first is saved, so a fault in the table leaves existing
  // bitmaps untouched.
  if (!art::DrawAtlases(&atlases, error)) return false;
  for (size_t k = 0; k < atlases.size(); ++k) {
    // The table's file names already start with img/, so they are joined to dir and not to img.
    const std::string path = (std::filesystem::path(dir) / art::Atlases()[k].file).string();
    if (!platform::SaveBmp(path, atlases[k])) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace content
