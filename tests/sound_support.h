// Readers for the tests of the sound files: a checked wave file parser, a pitch estimate, and a
// standard MIDI file parser that follows the tempo map.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sound_support {

// Two parsers turn file images held in strings into plain structs, and small functions measure the
// result. Le and Be read the integers of the two formats, low byte first for wave and high byte
// first for MIDI, and leave bounds to their callers. ParseWave and ParseMidi stop at the first
// fault, and what they had stored by then stays in the output struct. The pitch and level
// functions work on the samples of a parsed Wave, while Midi::SecondsAt turns ticks into time with
// the tempos that ParseMidi collected.
inline uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

inline uint32_t Be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

struct Wave {
  int channels = 0, rate = 0, bits = 0;
  std::vector<double> samples;  // the first channel, -1..1
  double Seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

// Parses a PCM wave image; on a fault returns false with the reason in *error. Every header field must
// agree with the others and with the file's length.
inline bool ParseWave(const std::string& b, Wave* w, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  // 44 bytes is the smallest image that can pass: 12 of RIFF header, 8 + 16 for fmt and 8 for the
  // data header.
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return fail("not RIFF/WAVE");
  if (Le(b, 4, 4) != b.size() - 8) return fail("RIFF size does not match the file length");
  size_t at = 12;
  bool have_fmt = false;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) return fail("chunk " + id + " runs past the end");
    if (id == "fmt ") {
      if (size < 16) return fail("short fmt chunk");
      if (Le(b, at + 8, 2) != 1) return fail("not PCM");
      w->channels = static_cast<int>(Le(b, at + 10, 2));
      w->rate = static_cast<int>(Le(b, at + 12, 4));
      w->bits = static_cast<int>(Le(b, at + 22, 2));
      // For mono 16-bit at 22050 Hz the block align must be 1 * 16 / 8 = 2 and the byte rate 22050
      // * 2 = 44100.
      if (Le(b, at + 20, 2) != static_cast<uint32_t>(w->channels * w->bits / 8)) return fail("block align");
      if (Le(b, at + 16, 4) != static_cast<uint32_t>(w->rate * w->channels * w->bits / 8)) return fail("byte rate");
      have_fmt = true;
    } else if (id == "data") {
      if (!have_fmt) return fail("data before fmt");
      if (w->bits != 16) return fail("not 16-bit");
      const size_t frame = static_cast<size_t>(w->channels) * 2;
      if (size % frame != 0) return fail("data is not whole frames");
      // The engine samples are minutes long: one pass over the bytes, no call per sample.
      const size_t count = size / frame;
      w->samples.resize(count);
      const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at + 8;
      double* out = w->samples.data();
      // Stepping a whole frame skips the other channels. The int16_t cast restores the sign: bytes
      // 00 80 make 32768, which becomes -32768 and so -1.0.
      for (size_t i = 0; i < count; ++i, p += frame) out[i] = static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0;
      if (at + 8 + size != b.size()) return fail("bytes after the data chunk");
      return true;
    }
    // Chunks start on even offsets, so an odd size is followed by a pad byte that the size does
    // not count.
    at += 8 + size + (size & 1);
  }
  return fail("no data chunk");
}

// Fundamental frequency of the stretch [from, from + length) seconds: the shortest lag whose
// autocorrelation (relative to the signal's energy, so that longer lags weigh less) comes close to the
// best one between 30 and 600 Hz.
inline double EstimatePitch(const Wave& w, double from, double length) {
  // The stretch must lie inside the samples, since the copy is not clamped.
  const size_t start = static_cast<size_t>(from * w.rate), n = static_cast<size_t>(length * w.rate);
  const std::vector<double> x(w.samples.begin() + static_cast<long>(start),
                              w.samples.begin() + static_cast<long>(start + n));
  // The mean is taken out because a constant offset would correlate at every lag and hide the
  // period.
  double mean = 0, energy = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(n);
  for (double v : x) energy += (v - mean) * (v - mean);
  if (energy <= 0) return 0;
  const size_t lo = static_cast<size_t>(w.rate / 600), hi = static_cast<size_t>(w.rate / 30);
  // Two slots past hi - 1 are needed: the peak test at lag hi also looks at r[hi + 1].
  std::vector<double> r(hi + 2, 0.0);
  for (size_t lag = lo; lag <= hi + 1; ++lag) {
    double sum = 0;
    for (size_t i = 0; i + lag < n; ++i) sum += (x[i] - mean) * (x[i + lag] - mean);
    r[lag] = sum / energy;
  }
  double best = 0;
  for (size_t lag = lo; lag <= hi; ++lag) best = std::max(best, r[lag]);
  // A period of 100 samples also peaks at 200 and 300. Taking the first local peak within 80% of
  // the best keeps a slightly stronger multiple from giving an octave too low.
  for (size_t lag = lo + 1; lag <= hi; ++lag)
    if (r[lag] >= 0.8 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
      return static_cast<double>(w.rate) / static_cast<double>(lag);
  return 0;
}

// The sum stops at the end of the samples but is still divided by n, so a window that runs past
// the end counts the rest as silence.
inline double RmsOf(const Wave& w, double from, double length) {
  const size_t start = static_cast<size_t>(from * w.rate), n = static_cast<size_t>(length * w.rate);
  double sum = 0;
  for (size_t i = start; i < start + n && i < w.samples.size(); ++i) sum += w.samples[i] * w.samples[i];
  return std::sqrt(sum / static_cast<double>(n));
}

// Loudest RMS over 50 ms windows.
inline double ShortTermLevel(const Wave& w) {
  double best = 0;
  // Windows overlap by half, so a burst split by one window falls better into the next. The 1e-9
  // keeps rounding from dropping a last window that ends exactly with the sound; a sound under 50
  // ms gives 0.
  for (double t = 0; t + 0.05 <= w.Seconds() + 1e-9; t += 0.025) best = std::max(best, RmsOf(w, t, 0.05));
  return best;
}

struct MidiNote {
  int track, channel, key, velocity;
  // off is -1 until a note-off is found.
  int64_t on, off;  // ticks
};

struct Midi {
  int format = -1, division = 0;
  size_t declared_tracks = 0;
  std::vector<std::vector<std::string>> track_names;  // meta 0x03 per track
  std::vector<MidiNote> notes;
  std::map<int, int> programs;              // channel (0-based) -> last program (0-based)
  std::vector<std::pair<int64_t, uint32_t>> tempos;  // tick -> microseconds per quarter
  int64_t end_tick = 0;                     // latest end of track
  int hanging_notes = 0;                    // note-ons never switched off

  // Adds up the stretches between tempo changes, so tempos must be in rising tick order. With
  // division 480, the default tempo and a change to 250000 at tick 960, tick 1920 is at 1.0 + 0.5
  // = 1.5 seconds.
  double SecondsAt(int64_t tick) const {
    double seconds = 0;
    int64_t last = 0;
    uint32_t tempo = 500000;
    for (const auto& [t, us] : tempos) {
      if (t >= tick) break;
      seconds += static_cast<double>(t - last) * tempo / 1e6 / division;
      last = t;
      tempo = us;
    }
    return seconds + static_cast<double>(tick - last) * tempo / 1e6 / division;
  }
};

// Parses a standard MIDI file (running status included); false with the reason on a fault.
inline bool ParseMidi(const std::string& b, Midi* m, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (b.size() < 14 || b.compare(0, 4, "MThd") != 0 || Be(b, 4, 4) != 6) return fail("no MThd of length 6");
  m->format = static_cast<int>(Be(b, 8, 2));
  m->declared_tracks = Be(b, 10, 2);
  m->division = static_cast<int>(Be(b, 12, 2));
  // A set top bit means SMPTE time instead of ticks per quarter, which SecondsAt cannot convert;
  // zero would make it divide by zero.
  if (m->division <= 0 || m->division >= 0x8000) return fail("division must be ticks per quarter");
  size_t at = 14;
  int track = 0;
  while (at < b.size()) {
    if (at + 8 > b.size() || b.compare(at, 4, "MTrk") != 0) return fail("expected MTrk");
    const size_t size = Be(b, at + 4, 4), end = at + 8 + size;
    if (end > b.size()) return fail("MTrk runs past the end");
    size_t p = at + 8;
    int64_t tick = 0;
    int status = -1;
    bool ended = false;
    // Holds indexes, not pointers, because m->notes may reallocate as it grows. The map is new for
    // each track, so a note-off ends only notes of its own track.
    std::map<std::pair<int, int>, std::vector<size_t>> open;  // (channel, key) -> notes
    m->track_names.emplace_back();
    auto varlen = [&](uint64_t* v) {
      *v = 0;
      // Each byte gives seven bits, and a set top bit means another follows: 83 60 is 3 * 128 + 96
      // = 480.
      for (int i = 0; i < 5; ++i) {
        if (p >= end) return false;
        const uint8_t c = static_cast<uint8_t>(b[p++]);
        *v = (*v << 7) | (c & 0x7F);
        if (!(c & 0x80)) return true;
      }
      return false;
    };
    while (p < end) {
      if (ended) return fail("events after end of track");
      uint64_t delta;
      if (!varlen(&delta)) return fail("bad delta time");
      tick += static_cast<int64_t>(delta);
      uint8_t c = static_cast<uint8_t>(b[p]);
      if (c == 0xFF) {
        if (p + 2 > end) return fail("short meta event");
        const uint8_t type = static_cast<uint8_t>(b[p + 1]);
        p += 2;
        uint64_t len;
        if (!varlen(&len) || p + len > end) return fail("bad meta length");
        if (type == 0x2F) ended = true;
        if (type == 0x03) m->track_names.back().push_back(b.substr(p, len));
        if (type == 0x51) {
          if (len != 3) return fail("bad tempo");
          m->tempos.push_back({tick, Be(b, p, 3)});
        }
        p += len;
        // Meta and sysex events cancel running status, so the next channel event must bring its
        // own status byte.
        status = -1;
      } else if (c == 0xF0 || c == 0xF7) {
        ++p;
        uint64_t len;
        if (!varlen(&len) || p + len > end) return fail("bad sysex length");
        p += len;
        status = -1;
      } else {
        // Without the top bit, c is already the first data byte under the previous status, so p
        // stays where it is.
        if (c & 0x80) {
          status = c;
          ++p;
        } else if (status < 0) {
          return fail("data byte without status");
        }
        const int kind = status & 0xF0, channel = status & 0x0F;
        const size_t n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (p + n > end) return fail("short channel event");
        const int d1 = static_cast<uint8_t>(b[p]), d2 = n > 1 ? static_cast<uint8_t>(b[p + 1]) : 0;
        if (d1 > 127 || d2 > 127) return fail("data byte above 127");
        p += n;
        if (kind == 0xC0) m->programs[channel] = d1;
        if (kind == 0x90 && d2 > 0) {
          open[{channel, d1}].push_back(m->notes.size());
          m->notes.push_back({track, channel, d1, d2, tick, -1});
        } else if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
          auto& list = open[{channel, d1}];
          if (!list.empty()) {
            m->notes[list.front()].off = tick;
            list.erase(list.begin());
          }
        }
      }
    }
    if (!ended) return fail("track without end of track");
    for (const auto& [key, list] : open) m->hanging_notes += static_cast<int>(list.size());
    // Tracks run in parallel from tick 0, so the longest one sets the end.
    m->end_tick = std::max(m->end_tick, tick);
    at = end;
    ++track;
  }
  if (static_cast<size_t>(track) != m->declared_tracks) return fail("track count differs from the header");
  return true;
}

}  // namespace sound_support
