/*
 * Checks the number helpers that the game's logic and displays rest on: single-precision minimum
 * and maximum, fixed-width number texts, digit lookup in such a text, and rounding with
 * saturation. The tests call the helpers directly on literal values and need no form, platform or
 * files. The chosen values sit at the edges: equal arguments, signed zeros, halves, texts too
 * short, and results beyond 16 bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/numbers.h"

namespace quirvane {
namespace {

TEST(MinMaxF, EqualValuesReturnTheFirstArgument) {
  // +0 and -0 compare equal: the first argument must come back, sign included.
  EXPECT_TRUE(std::signbit(MinF(-0.0f, 0.0f)));
  EXPECT_FALSE(std::signbit(MinF(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(MaxF(-0.0f, 0.0f)));
  EXPECT_EQ(MinF(3, 3), 3.0f);
  EXPECT_EQ(MaxF(3, 3), 3.0f);
  EXPECT_EQ(MinF(2, 3), 2.0f);
  EXPECT_EQ(MaxF(2, 3), 3.0f);
}

TEST(MinMaxF, ArgumentsAreRoundedToSinglePrecision) {
  // The cap 0.05 inside a min is the float nearest 0.05, not the double.
  EXPECT_EQ(static_cast<double>(MinF(1.0f, 0.05)), static_cast<double>(0.05f));
  EXPECT_NE(static_cast<double>(MinF(1.0f, 0.05)), 0.05);
}

struct PatternCase {
  double value;
  const char* whole3;
  const char* seconds;
};

TEST(NumberPatterns, FormatAsTheDisplaysNeed) {
  // The two patterns round the value separately: 5999.0 / 60 is 99.98333, which gives "100" as a
  // whole number but "99.98" as seconds. The width is a minimum, so 1234 keeps its four digits.
  const PatternCase cases[] = {
      {7.4, "007", "07.40"},        {123.4, "123", "123.40"},   {1234, "1234", "1234.00"},
      {0.35, "000", "00.35"},       {5, "005", "05.00"},        {99.98333, "100", "99.98"},
      {0, "000", "00.00"},          {1.0 / 60, "000", "00.02"}, {5999.0 / 60, "100", "99.98"},
      {3600.0 / 60, "060", "60.00"}, {45, "045", "45.00"},
  };
  // One string serves every call, so each formatter must replace the old text and not append to
  // it.
  std::string out;
  for (const PatternCase& c : cases) {
    FormatWhole3(c.value, out);
    EXPECT_EQ(out, c.whole3) << c.value;
    FormatSeconds(c.value, out);
    EXPECT_EQ(out, c.seconds) << c.value;
  }
}

TEST(NumberPatterns, DigitAtTreatsMissingAndNonDigitsAsZero) {
  const std::string text = "07.35";
  EXPECT_EQ(DigitAt(text, 0), 0);
  EXPECT_EQ(DigitAt(text, 1), 7);
  // Index 2 is the point, and index 9 below lies past the end of the five characters; both count
  // as 0.
  EXPECT_EQ(DigitAt(text, 2), 0);
  EXPECT_EQ(DigitAt(text, 4), 5);
  EXPECT_EQ(DigitAt(text, 9), 0);
}

TEST(Rounding, HalvesGoToEvenAndSixteenBitsSaturate) {
  EXPECT_EQ(RoundToInt32(50.5), 50);
  EXPECT_EQ(RoundToInt32(51.5), 52);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  // Rounding gives 32768 here, one more than 16 bits can hold, so the result stays at the maximum.
  EXPECT_EQ(RoundToInt16(32767.6), 32767);
  EXPECT_EQ(RoundToInt16(1e12), 32767);
  EXPECT_EQ(RoundToInt16(-1e12), -32768);
  EXPECT_EQ(RoundToInt16(std::nan("")), 0);
  EXPECT_EQ(SaturateInt16(-32768 - 1640), -32768);
}

}  // namespace
}  // namespace quirvane
