// Text through FreeType: a face is read whole into memory on first use and kept. A font that cannot be
// loaded is remembered as missing for its path (and working directory), so a screen that prints text
// every frame does not try the file again every frame.
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr long kMaxFontBytes = 64L << 20;
constexpr int kMaxPixelSize = 1024;

// The last few faces used, each keyed by its path and, for a relative path, the working directory it
// was resolved in; a file that failed to load stays in the list as missing.
class FontCache {
 public:
  ~FontCache() {
    for (Entry& e : entries_) Drop(e);
    if (library_) FT_Done_FreeType(library_);
  }

  void SetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
  }

  std::mutex& mutex() { return mutex_; }

  // The current face at pixel_size; null when there is no font. Call with the mutex held.
  FT_Face Face(int pixel_size) {
    const bool relative = path_.empty() || path_[0] != '/';
    char cwd[4096];
    cwd[0] = '\0';
    if (relative && !getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    Entry* entry = nullptr;
    for (Entry& e : entries_)
      if (e.path == path_ && std::strcmp(e.dir.c_str(), cwd) == 0) entry = &e;
    if (!entry) {
      if (entries_.size() < kMaxFaces) {
        entries_.emplace_back();
        entry = &entries_.back();
      } else {
        entry = &*std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
        Drop(*entry);
      }
      entry->path = path_;
      entry->dir = cwd;
      Load(*entry);
    }
    entry->last_use = ++clock_;
    if (!entry->face) return nullptr;
    if (pixel_size != entry->size) {
      if (FT_Set_Pixel_Sizes(entry->face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return nullptr;
      entry->size = pixel_size;
    }
    return entry->face;
  }

 private:
  static constexpr size_t kMaxFaces = 4;

  struct Entry {
    std::string path, dir;
    FT_Face face = nullptr;
    std::vector<unsigned char> bytes;  // the face reads from here
    int size = 0;
    uint64_t last_use = 0;
  };

  static void Drop(Entry& e) {
    if (e.face) FT_Done_Face(e.face);
    e.face = nullptr;
    e.bytes.clear();
    e.bytes.shrink_to_fit();
    e.size = 0;
  }

  void Load(Entry& e) {
    std::FILE* f = std::fopen(e.path.c_str(), "rb");
    if (!f) return;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= kMaxFontBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      e.bytes.resize(static_cast<size_t>(size));
      if (std::fread(e.bytes.data(), 1, e.bytes.size(), f) != e.bytes.size()) e.bytes.clear();
    }
    std::fclose(f);
    if (e.bytes.empty()) return;
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      Drop(e);
      return;
    }
    if (FT_New_Memory_Face(library_, e.bytes.data(), static_cast<FT_Long>(e.bytes.size()), 0, &e.face) != 0) {
      e.face = nullptr;
      Drop(e);
    }
  }

  std::mutex mutex_;
  std::string path_ = kFontPath;
  FT_Library library_ = nullptr;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

FontCache& Cache() {
  static FontCache cache;
  return cache;
}

// Next code point of s from *pos; malformed sequences give U+FFFD and skip one byte.
uint32_t NextCodePoint(std::string_view s, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(*pos);
  if (b0 < 0x80) {
    ++*pos;
    return b0;
  }
  int len = 0;
  uint32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++*pos;
    return 0xFFFD;
  }
  if (*pos + len > s.size()) {
    ++*pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const uint8_t b = byte(*pos + i);
    if ((b & 0xC0) != 0x80) {
      ++*pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*pos;
    return 0xFFFD;
  }
  *pos += len;
  return cp;
}

// Lays out utf8 from origin (0, 0) = top-left of the line cell and calls glyph(bitmap, left, top) for
// each rendered glyph, left/top in pixels from the origin. Returns the advance in pixels.
template <typename GlyphFn>
int64_t Layout(FT_Face face, std::string_view utf8, GlyphFn glyph) {
  const int64_t ascent = (face->size->metrics.ascender + 63) >> 6;
  int64_t pen = 0;  // 26.6
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(face);
  size_t pos = 0;
  while (pos < utf8.size()) {
    const uint32_t cp = NextCodePoint(utf8, &pos);
    if (cp < 0x20 || cp == 0x7F) continue;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (kerning && previous && index) {
      FT_Vector delta;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
      previous = 0;
      continue;
    }
    const FT_GlyphSlot slot = face->glyph;
    glyph(slot->bitmap, (pen >> 6) + slot->bitmap_left, ascent - slot->bitmap_top);
    pen += slot->advance.x;
    previous = index;
  }
  return (pen + 63) >> 6;
}

// The coverage of pixel (col, row) of a rendered glyph bitmap.
uint8_t Coverage(const FT_Bitmap& bitmap, unsigned col, unsigned row) {
  const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[col];
  return 0;
}

}  // namespace

void SetFontPath(const std::string& path) { Cache().SetPath(path); }

bool RenderText(std::string_view utf8, int x, int y, int pixel_size, GlyphSink sink, void* context) {
  return RenderText(utf8, x, y, pixel_size, sink, context, nullptr);
}

bool RenderText(std::string_view utf8, int x, int y, int pixel_size, GlyphSink sink, void* context,
                int* advance) {
  if (advance) *advance = 0;
  FontCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex());
  if (pixel_size < 1 || pixel_size > kMaxPixelSize) return cache.Face(16) != nullptr;
  FT_Face face = cache.Face(pixel_size);
  if (!face) return false;
  const int64_t total = Layout(face, utf8, [&](const FT_Bitmap& bitmap, int64_t left, int64_t top) {
    if (!sink || !bitmap.buffer) return;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int64_t py = int64_t{y} + top + row;
      if (py < INT_MIN || py > INT_MAX) continue;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int64_t px = int64_t{x} + left + col;
        const uint8_t alpha = Coverage(bitmap, col, row);
        if (alpha == 0 || px < INT_MIN || px > INT_MAX) continue;
        sink(context, static_cast<int>(px), static_cast<int>(py), alpha);
      }
    }
  });
  if (advance) *advance = static_cast<int>(std::min<int64_t>(total, INT_MAX));
  return true;
}

bool MeasureText(std::string_view utf8, int pixel_size, int* width, int* height) {
  FontCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex());
  if (width) *width = 0;
  if (height) *height = 0;
  if (pixel_size < 1 || pixel_size > kMaxPixelSize) return cache.Face(16) != nullptr;
  FT_Face face = cache.Face(pixel_size);
  if (!face) return false;
  const FT_Size_Metrics& m = face->size->metrics;
  int64_t right = 0, bottom = ((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6);
  const int64_t total = Layout(face, utf8, [&](const FT_Bitmap& bitmap, int64_t left, int64_t top) {
    if (bitmap.width == 0 || bitmap.rows == 0) return;
    right = std::max<int64_t>(right, left + bitmap.width);
    bottom = std::max<int64_t>(bottom, top + bitmap.rows);
  });
  right = std::max(right, total);
  if (width) *width = static_cast<int>(std::min<int64_t>(right, INT_MAX));
  if (height) *height = static_cast<int>(std::min<int64_t>(bottom, INT_MAX));
  return true;
}

}  // namespace platform
