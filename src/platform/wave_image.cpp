#include "platform/wave_image.h"

#include <cstring>

namespace platform {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Reads and checks a "fmt " chunk body of the given size.
bool ReadFormat(const uint8_t* body, size_t size, WaveFormat* f) {
  if (size < 16) return false;
  f->format_tag = U16(body);
  f->channels = U16(body + 2);
  f->sample_rate = U32(body + 4);
  f->block_align = U16(body + 12);
  f->bits_per_sample = U16(body + 14);
  if (f->format_tag == kFormatExtensible) {
    // cbSize 22 or more, then valid bits, channel mask and the sub-format GUID, whose first two bytes are
    // the plain format tag.
    if (size < 40 || U16(body + 16) < 22) return false;
    f->format_tag = U16(body + 24);
  }
  const bool pcm = f->format_tag == kFormatPcm &&
                   (f->bits_per_sample == 8 || f->bits_per_sample == 16 || f->bits_per_sample == 24 ||
                    f->bits_per_sample == 32);
  const bool flt = f->format_tag == kFormatFloat && f->bits_per_sample == 32;
  if (!pcm && !flt) return false;
  if (f->channels < 1 || f->channels > kWaveMaxChannels) return false;
  if (f->sample_rate < kWaveMinRate || f->sample_rate > kWaveMaxRate) return false;
  return f->block_align == f->channels * (f->bits_per_sample / 8);
}

}  // namespace

bool CheckWaveImage(const uint8_t* bytes, size_t size, WaveImage* out) {
  if (bytes == nullptr || size < 12) return false;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  const uint32_t riff_size = U32(bytes + 4);
  if (riff_size < 4 || riff_size > size - 8) return false;
  const size_t end = 8 + static_cast<size_t>(riff_size);

  WaveImage image;
  image.riff_end = end;
  bool have_format = false;
  bool have_data = false;
  size_t pos = 12;
  while (pos < end) {
    if (end - pos < 8) return false;  // a chunk header cut short
    const uint8_t* id = bytes + pos;
    const uint32_t chunk_size = U32(bytes + pos + 4);
    const size_t body = pos + 8;
    if (chunk_size > end - body) return false;  // the body claims more than the image holds
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (have_format || !ReadFormat(bytes + body, chunk_size, &image.format)) return false;
      have_format = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (have_data) return false;
      image.data_offset = body;
      image.data_size = chunk_size;
      have_data = true;
    }
    // Bodies of odd size are followed by a pad byte, which a writer may leave off at the very end.
    const size_t next = body + chunk_size + (chunk_size & 1u);
    if (next >= end) break;
    pos = next;
  }
  if (!have_format || !have_data) return false;
  image.data_size -= image.data_size % image.format.block_align;
  if (out != nullptr) *out = image;
  return true;
}

}  // namespace platform
