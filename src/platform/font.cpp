// Text through FreeType: one face, read whole into memory on first use and kept. A font that cannot be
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

class FontCache {
 public:
  ~FontCache() { Unload(); }

  void SetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path == path_) return;
    path_ = path;
    attempted_ = false;
  }

  std::mutex& mutex() { return mutex_; }

  // The face at pixel_size, loading it when the path or (for a relative path) the working directory
  // changed since the last attempt; null when there is no font. Call with the mutex held.
  FT_Face Face(int pixel_size) {
    const bool relative = path_.empty() || path_[0] != '/';
    char cwd[4096];
    cwd[0] = '\0';
    if (relative && !getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    if (!attempted_ || (relative && std::strcmp(cwd, attempt_dir_.c_str()) != 0)) {
      attempted_ = true;
      attempt_dir_ = relative ? cwd : "";
      Load();
    }
    if (!face_) return nullptr;
    if (pixel_size != size_) {
      if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size)) != 0) return nullptr;
      size_ = pixel_size;
    }
    return face_;
  }

 private:
  void Unload() {
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    if (library_) FT_Done_FreeType(library_);
    library_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
    size_ = 0;
  }

  void Load() {
    Unload();
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return;
    std::vector<unsigned char> bytes;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= kMaxFontBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<size_t>(size));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
    std::fclose(f);
    if (bytes.empty()) return;
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    bytes_ = std::move(bytes);
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0) {
      face_ = nullptr;
      Unload();
    }
  }

  std::mutex mutex_;
  std::string path_ = kFontPath;
  bool attempted_ = false;
  std::string attempt_dir_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<unsigned char> bytes_;
  int size_ = 0;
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
