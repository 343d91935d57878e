// The settings file: scrambled records, first run, damaged and short files, out-of-range values.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "data/settings_file.h"
#include "data_support.h"

namespace {

namespace fs = std::filesystem;
using data_testing::FormInTempDir;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The seven settings in the order of their records in the file: CoursesOpen is record 0, NightMode
// record 6. Braced lists in the cases below depend on this order. The defaulted comparison checks
// all seven at once, so a test also notices a setting that should not have moved.
struct Values {
  int CoursesOpen, GhostMode, GhostSet, BgmOn, SeMode, FrameSkip, NightMode;
  bool operator==(const Values&) const = default;
};

// Called by googletest when a comparison fails, so the message shows the seven numbers instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Values& v) {
  return os << "{" << v.CoursesOpen << " " << v.GhostMode << " " << v.GhostSet << " " << v.BgmOn << " " << v.SeMode
            << " " << v.FrameSkip << " " << v.NightMode << "}";
}

Values Get(const quirvane::Form1& f) {
  return {f.CoursesOpen, f.GhostMode, f.GhostSet, f.BgmOn, f.SeMode, f.FrameSkip, f.NightMode};
}

// The casts narrow int to the form's one-byte fields, so values must lie within 0..255 to come
// back unchanged through Get.
void Set(quirvane::Form1& f, const Values& v) {
  f.CoursesOpen = static_cast<uint8_t>(v.CoursesOpen);
  f.GhostMode = static_cast<uint8_t>(v.GhostMode);
  f.GhostSet = static_cast<uint8_t>(v.GhostSet);
  f.BgmOn = static_cast<uint8_t>(v.BgmOn);
  f.SeMode = static_cast<uint8_t>(v.SeMode);
  f.FrameSkip = static_cast<uint8_t>(v.FrameSkip);
  f.NightMode = static_cast<uint8_t>(v.NightMode);
}

// What a setting falls back to when its stored value is out of range.
const Values kStartUp{1, 1, 0, 1, 2, 0, 0};
// Every stored value different from the start-up one, and none 0, so a record that reads 0 shows.
const Values kStored{4, 2, 1, 0, 1, 3, 1};
// Put into the form before a load. It differs from kStored in all seven fields, so a field the
// load skipped shows up in the comparison.
const Values kOther{3, 0, 0, 1, 0, 2, 0};

// Accepts 33 to 126: the space and DEL are refused, and so is a byte above 127, whether char is
// signed or not.
bool Printable(char c) { return c > 32 && c < 127; }

// The scrambler for every digit and every random draw: printable, and read back to the digit.
TEST(SettingScrambler, EveryDigitAndEveryDrawIsPrintableAndReadsBack) {
  for (int digit = 0; digit <= 9; ++digit) {
    for (int k = 0; k < quirvane::kScrambleFactor; ++k) {
      for (int j = 0; j < quirvane::kScrambleFactor; ++j) {
        // r values at the low and high edge of the draws k and j.
        for (double edge : {0.0, 0.999999}) {
          // Splits 0..1 into kScrambleFactor equal slices and takes a point at the start or just
          // before the end of slice k, then of slice j. Both edges of a slice must give a readable
          // code.
          double draws[2] = {(k + edge) / quirvane::kScrambleFactor, (j + edge) / quirvane::kScrambleFactor};
          int next = 0;
          // The lambda hands out the two prepared draws in order, and next starts at 0 again for
          // each call. One digit may therefore ask for at most two draws.
          const std::string text = quirvane::ScrambleSetting(digit, 1, [&] { return draws[next++]; });
          // Must stop the test on failure, since the next checks index both characters.
          ASSERT_EQ(text.size(), 2u);
          EXPECT_TRUE(Printable(text[0]) && Printable(text[1])) << digit << " " << k << " " << j;
          EXPECT_EQ(quirvane::UnscrambleSetting(text, 1), digit) << digit << " " << k << " " << j;
        }
      }
    }
  }
}

// The largest digit with the largest draw. If 1.0 gave a full kScrambleFactor as the amount, the
// second character would be offset + 9 * factor + factor, which reads as 10 and no longer agrees
// with the first.
TEST(SettingScrambler, ADrawOfOneStaysInRange) {
  const std::string text = quirvane::ScrambleSetting(9, 1, [] { return 1.0; });
  EXPECT_TRUE(Printable(text[0]) && Printable(text[1]));
  EXPECT_EQ(quirvane::UnscrambleSetting(text, 1), 9);
}

TEST(SettingScrambler, EncodeSettingUsesTheGamesGenerator) {
  FormInTempDir t;
  for (int value = 0; value <= 9; ++value) {
    // Collects the distinct codes of one value: 64 encodings must give at least 11 different
    // texts, while each still decodes to the same value.
    std::set<std::string> seen;
    for (int n = 0; n < 64; ++n) {
      const std::string text = t.form.EncodeSetting(value, 1);
      ASSERT_EQ(text.size(), 2u);
      EXPECT_TRUE(Printable(text[0]) && Printable(text[1]));
      EXPECT_EQ(quirvane::Form1::DecodeSetting(text, 1), value);
      seen.insert(text);
    }
    EXPECT_GT(seen.size(), 10u) << "value " << value << ": the random amounts do not vary";
  }
  // Seeding again with the same number replays the same draws, so equal texts show that
  // EncodeSetting takes its randomness from the generator Randomize seeds.
  t.form.Randomize(99);
  const std::string a = t.form.EncodeSetting(7, 1);
  t.form.Randomize(99);
  EXPECT_EQ(t.form.EncodeSetting(7, 1), a);
}

// A value, the number of digits it is written with, and what reading that many digits gives back.
struct DigitsCase {
  int32_t value;
  uint8_t digits;
  int32_t decoded;
};

// The int conversion matters: a uint8_t sent to a stream prints as a character, not as a number.
void PrintTo(const DigitsCase& c, std::ostream* os) { *os << c.value << " in " << int(c.digits); }

class SettingDigits : public testing::TestWithParam<DigitsCase> {};

// Each digit takes two characters, so three digits give a text of 6.
TEST_P(SettingDigits, PaddedOrCutToTheDigitsAsked) {
  FormInTempDir t;
  const std::string text = t.form.EncodeSetting(GetParam().value, GetParam().digits);
  EXPECT_EQ(text.size(), 2u * GetParam().digits);
  EXPECT_EQ(quirvane::Form1::DecodeSetting(text, GetParam().digits), GetParam().decoded);
}

// 7 in three digits must be padded in front, as zeros behind it would read 700. 12345 in two
// digits keeps the leading 12, not the trailing 45. 908 checks a zero between other digits.
INSTANTIATE_TEST_SUITE_P(Values, SettingDigits,
                         testing::Values(DigitsCase{7, 1, 7}, DigitsCase{7, 3, 7}, DigitsCase{123, 3, 123},
                                         DigitsCase{12345, 2, 12}, DigitsCase{0, 4, 0}, DigitsCase{908, 3, 908}));

// The name becomes part of the test's name through the lambda at the end of the instantiation, so
// it must be unique and hold only letters, digits or underscores.
struct DecodeCase {
  const char* name;
  std::string text;
  int32_t value;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class SettingDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(SettingDecode, ReadsBothWays) {
  EXPECT_EQ(quirvane::Form1::DecodeSetting(GetParam().text, 1), GetParam().value);
}

// Codes built from the constants: first way offset + digit + modulus k, second way offset + factor d + j.
std::string Record(int first, int second) { return {static_cast<char>(first), static_cast<char>(second)}; }
// Adding a multiple of kM leaves the first reading as it was, and adding less than kF to a
// multiple of kF leaves the second as it was. The cases use this to build different codes for one
// digit.
constexpr int kO = quirvane::kScrambleOffset, kM = quirvane::kScrambleModulus, kF = quirvane::kScrambleFactor;

// In Agree, 6 + 2 * kM leaves 6 modulo kM, and 6 * kF + 5 divided by kF is also 6. Disagree reads
// 6 one way and 5 the other, which gives 0. AgreeOnMinusThree needs division that truncates toward
// zero: -3 * kF - 1 then gives -3, where rounding down would give -4.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingDecode,
    testing::Values(DecodeCase{"Agree", Record(kO + 6 + 2 * kM, kO + 6 * kF + 5), 6},
                    DecodeCase{"Disagree", Record(kO + 6, kO + 5 * kF), 0},
                    // Both readings can agree on a number that is not one digit, or a negative one.
                    DecodeCase{"AgreeOnTen", Record(kO + 10, kO + 10 * kF), 10},
                    DecodeCase{"AgreeOnMinusThree", Record(kO - 3, kO - 3 * kF - 1), -3},
                    DecodeCase{"TooShort", std::string(1, static_cast<char>(kO)), 0}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(SettingsFile, FirstRunWritesTheStartUpValues) {
  FormInTempDir t;
  Set(t.form, kStartUp);
  // The folder is still empty, so this load finds no file and writes one from the values the form
  // holds.
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kStartUp);
  const std::string file = ReadFile(t.dir.path() / "sdt.dat");
  // Seven records of two characters each.
  ASSERT_EQ(file.size(), 14u);
  const int expected[7] = {1, 1, 0, 1, 2, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(quirvane::Form1::DecodeSetting(file.substr(2 * i, 2), 1), expected[i]) << i;
  // Now the file exists. Starting from other values shows that the second load takes them from the
  // file and not from the form.
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kStartUp);
}

// A first start of the whole game without a settings file writes one with the start-up values.
TEST(SettingsFile, FirstStartOfTheGameCreatesTheFile) {
  testing_support::GameDirCopy dir;
  fs::remove(dir.path() / "sdt.dat");
  auto run = testing_support::RunGame(dir.path(), "", 3);
  EXPECT_EQ(Get(*run->form), kStartUp);
  const std::string file = ReadFile(dir.path() / "sdt.dat");
  ASSERT_EQ(file.size(), 14u);
  // The codes are random, so the file can't be compared with fixed bytes; a second form reads it
  // back instead.
  FormInTempDir t;
  WriteFile(t.dir.path() / "sdt.dat", file);
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kStartUp);
}

TEST(SettingsFile, SavedValuesReadBack) {
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  // The temporary name must be gone once the save is complete.
  EXPECT_FALSE(fs::exists(t.dir.path() / "sdt.dat.tmp"));
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kStored);
}

TEST(SettingsFile, TwoSavesOfTheSameValuesDifferButReadTheSame) {
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  const std::string first = ReadFile(t.dir.path() / "sdt.dat");
  t.form.SaveSettings();
  const std::string second = ReadFile(t.dir.path() / "sdt.dat");
  EXPECT_EQ(first.size(), 14u);
  EXPECT_EQ(second.size(), 14u);
  // Fresh random amounts go into each save, so the bytes differ while the decoded digits stay
  // equal.
  EXPECT_NE(first, second);
  for (const std::string& file : {first, second}) {
    WriteFile(t.dir.path() / "sdt.dat", file);
    Set(t.form, kOther);
    t.form.LoadSettings();
    EXPECT_EQ(Get(t.form), kStored);
  }
}

// One byte to change in the file saved from kStored, and all seven values the load must then give.
struct DamageCase {
  int record;  // 0..6
  int byte;    // 0 or 1
  Values expected;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << "record " << c.record << " byte " << c.byte; }

class DamagedByte : public testing::TestWithParam<DamageCase> {};

// One changed byte makes its record read 0; only that setting changes, and a 0 outside its range (no
// course open) takes the start-up value.
TEST_P(DamagedByte, ZeroesOnlyItsSetting) {
  // For record 0, byte 0, the stored 4 reads as 5 the first way and still 4 the second. They
  // disagree, so the record reads 0, and CoursesOpen ends at its start-up value 1.
  const DamageCase& c = GetParam();
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  std::string file = ReadFile(t.dir.path() / "sdt.dat");
  const std::string record = file.substr(2 * c.record, 2);
  // The first way moves to the next digit, or the second way does.
  file[2 * c.record + c.byte] = static_cast<char>(file[2 * c.record + c.byte] + (c.byte == 0 ? 1 : kF));
  // Confirms that the damage really makes the record read 0 before the load is judged by it.
  EXPECT_EQ(quirvane::Form1::DecodeSetting(file.substr(2 * c.record, 2), 1), 0);
  WriteFile(t.dir.path() / "sdt.dat", file);
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), c.expected);
}

// Only record 0 goes to its start-up value, since 0 is outside its range. The others keep the 0
// they read: SeMode becomes 0, not its start-up 2.
INSTANTIATE_TEST_SUITE_P(Records, DamagedByte,
                         testing::Values(DamageCase{0, 0, {1, 2, 1, 0, 1, 3, 1}}, DamageCase{0, 1, {1, 2, 1, 0, 1, 3, 1}},
                                         DamageCase{1, 0, {4, 0, 1, 0, 1, 3, 1}}, DamageCase{2, 1, {4, 2, 0, 0, 1, 3, 1}},
                                         DamageCase{4, 0, {4, 2, 1, 0, 0, 3, 1}}, DamageCase{5, 1, {4, 2, 1, 0, 1, 0, 1}},
                                         DamageCase{6, 0, {4, 2, 1, 0, 1, 3, 0}}));

struct RangeCase {
  int record;
  int digit;  // stored, agreeing both ways, outside the setting's range
  Values expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << "record " << c.record << " digit " << c.digit; }

class OutOfRange : public testing::TestWithParam<RangeCase> {};

TEST_P(OutOfRange, TakesTheStartUpValue) {
  const RangeCase& c = GetParam();
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  std::string file = ReadFile(t.dir.path() / "sdt.dat");
  // Both characters carry the same digit with no random amount added, so the record decodes to
  // that digit and only the range check can turn it down.
  file.replace(2 * c.record, 2, Record(kO + c.digit, kO + c.digit * kF));
  WriteFile(t.dir.path() / "sdt.dat", file);
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), c.expected);
}

// CoursesOpen 6, GhostMode 3, GhostSet 2, SeMode 3 and FrameSkip 4 lie one above the highest value
// allowed; -3 and 10 are readings that no single digit gives.
INSTANTIATE_TEST_SUITE_P(Settings, OutOfRange,
                         testing::Values(RangeCase{0, 6, {1, 2, 1, 0, 1, 3, 1}}, RangeCase{0, -3, {1, 2, 1, 0, 1, 3, 1}},
                                         RangeCase{1, 3, {4, 1, 1, 0, 1, 3, 1}}, RangeCase{2, 2, {4, 2, 0, 0, 1, 3, 1}},
                                         RangeCase{3, 9, {4, 2, 1, 1, 1, 3, 1}}, RangeCase{4, 3, {4, 2, 1, 0, 2, 3, 1}},
                                         RangeCase{5, 4, {4, 2, 1, 0, 1, 0, 1}}, RangeCase{6, 10, {4, 2, 1, 0, 1, 3, 0}}));

// The other side of the limits in OutOfRange: CoursesOpen 5 is kept where 6 is replaced.
TEST(SettingsFile, ValuesAtTheTopOfTheirRangeAreKept) {
  FormInTempDir t;
  const Values top{5, 2, 1, 1, 2, 3, 1};
  Set(t.form, top);
  t.form.SaveSettings();
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), top);
}

// A short file: its complete records are read, the other settings keep their values.
TEST(SettingsFile, ShortFileReadsItsCompleteRecords) {
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  const std::string file = ReadFile(t.dir.path() / "sdt.dat");
  // Five bytes are two whole records and half of the third, so only CoursesOpen and GhostMode are
  // read.
  WriteFile(t.dir.path() / "sdt.dat", file.substr(0, 5));
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), (Values{4, 2, 0, 1, 0, 2, 0}));
  EXPECT_EQ(ReadFile(t.dir.path() / "sdt.dat").size(), 5u);  // reading never rewrites it
  // An empty file is not a first run: no start-up values appear, and the form keeps what it had.
  WriteFile(t.dir.path() / "sdt.dat", "");
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kOther);
}

// The file grows to 16 bytes, and the extra pair must neither change a setting nor make the load
// refuse the rest.
TEST(SettingsFile, BytesAfterTheSeventhRecordAreIgnored) {
  FormInTempDir t;
  Set(t.form, kStored);
  t.form.SaveSettings();
  WriteFile(t.dir.path() / "sdt.dat", ReadFile(t.dir.path() / "sdt.dat") + "zz");
  Set(t.form, kOther);
  t.form.LoadSettings();
  EXPECT_EQ(Get(t.form), kStored);
}

TEST(SettingsFile, AFailedSaveKeepsTheOldFileAndTheGameGoesOn) {
  FormInTempDir t;
  fs::create_directories(t.dir.path() / "sdt.dat");  // a folder where the file should be
  Set(t.form, kStored);
  // Capturing has to begin before the save, because only output written after this call is
  // collected.
  testing::internal::CaptureStderr();
  t.form.SaveSettings();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sdt.dat"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(t.dir.path() / "sdt.dat"));
  EXPECT_FALSE(fs::exists(t.dir.path() / "sdt.dat.tmp"));
  t.form.LoadSettings();  // unreadable: the values stay
  EXPECT_EQ(Get(t.form), kStored);
}

}  // namespace
