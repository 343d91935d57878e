// The settings scrambler and Form1's SaveSettings / LoadSettings / EncodeSetting / DecodeSetting.
#include "data/settings_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/form1.h"
#include "app/numbers.h"
#include "data/file_io.h"

namespace quirvane {

namespace {

// floor(r x factor) for r in [0, 1), kept inside 0..factor-1 whatever the generator returns.
int Draw(const std::function<double()>& rnd) {
  double r = rnd();
  int k = static_cast<int>(std::floor(r * kScrambleFactor));
  return k < 0 ? 0 : (k >= kScrambleFactor ? kScrambleFactor - 1 : k);
}

// The numeric value of a decimal text: an optional sign, then digits up to the first other character;
// saturated to 32 bits.
int32_t NumericValue(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

struct SettingSlot {
  uint8_t SettingsState::*Field;
  int32_t Min, Max;
  uint8_t Default;  // the start-up value, taken by a stored value outside Min..Max
};

// File order of the records.
constexpr SettingSlot kSlots[kSettingsRecords] = {
    {&SettingsState::CoursesOpen, 1, 5, 1}, {&SettingsState::GhostMode, 0, 2, 1},
    {&SettingsState::GhostSet, 0, 1, 0},    {&SettingsState::BgmOn, 0, 1, 1},
    {&SettingsState::SeMode, 0, 2, 2},      {&SettingsState::FrameSkip, 0, 3, 0},
    {&SettingsState::NightMode, 0, 1, 0},
};

}  // namespace

std::string ScrambleSetting(int32_t value, uint8_t digits, const std::function<double()>& rnd) {
  std::string text = std::to_string(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  std::string out;
  out.reserve(2u * digits);
  for (size_t i = 0; i < digits; ++i)
    out.push_back(static_cast<char>(kScrambleOffset + DigitAt(text, i) + Draw(rnd) * kScrambleModulus));
  for (size_t i = 0; i < digits; ++i)
    out.push_back(static_cast<char>(kScrambleOffset + DigitAt(text, i) * kScrambleFactor + Draw(rnd)));
  return out;
}

int32_t UnscrambleSetting(std::string_view text, uint8_t digits) {
  if (text.size() < 2u * digits) return 0;
  std::string first, second;
  for (size_t i = 0; i < digits; ++i) {
    int c = static_cast<unsigned char>(text[i]) - kScrambleOffset;
    first += std::to_string(c % kScrambleModulus);  // the remainder takes the sign of c
  }
  for (size_t i = 0; i < digits; ++i) {
    int c = static_cast<unsigned char>(text[digits + i]) - kScrambleOffset;
    second += std::to_string(c / kScrambleFactor);  // truncates toward zero
  }
  return first == second ? NumericValue(first) : 0;
}

std::string Form1::EncodeSetting(int32_t value, uint8_t digits) {
  return ScrambleSetting(value, digits, [this] { return Rnd(); });
}

int32_t Form1::DecodeSetting(std::string_view text, uint8_t digits) { return UnscrambleSetting(text, digits); }

void Form1::SaveSettings() {
  std::string bytes;
  for (const SettingSlot& slot : kSlots) bytes += EncodeSetting(this->*slot.Field, 1);
  std::string error;
  if (!WriteFileReplacing(kSettingsFile, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error))
    std::fprintf(stderr, "quirvane: the settings were not saved (%s); %s is unchanged\n", error.c_str(),
                 kSettingsFile);
}

void Form1::LoadSettings() {
  // A temporary file left by a save that was killed is never read; it goes.
  RemoveFileIfPresent(std::string(kSettingsFile) + ".tmp");
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(kSettingsFile, &bytes)) {
    std::error_code ec;
    // A first run writes the values in effect; a file that exists but cannot be read is left alone.
    if (!std::filesystem::exists(kSettingsFile, ec) && !ec) SaveSettings();
    return;
  }
  // Only complete records are read; the settings of missing ones keep their values.
  for (int i = 0; i < kSettingsRecords && 2u * i + 2 <= bytes.size(); ++i) {
    const std::string_view record(reinterpret_cast<const char*>(bytes.data()) + 2 * i, 2);
    const int32_t v = DecodeSetting(record, 1);
    const SettingSlot& slot = kSlots[i];
    this->*slot.Field = v >= slot.Min && v <= slot.Max ? static_cast<uint8_t>(v) : slot.Default;
  }
}

}  // namespace quirvane
