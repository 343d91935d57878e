// The score compiler's range checks: numbers too large for their field, and pieces too long for a MIDI
// file, are errors with their line instead of overflows or invalid output.
#include <gtest/gtest.h>

#include <string>

#include "content/music/score.h"

namespace {

using content::music::CompiledSong;
using content::music::CompileScore;

TEST(ScoreLimits, NumbersOutOfRangeAreErrorsWithTheirLine) {
  const std::string head = "title \"T\"\ntempo 120\ntrack lead channel 1 program 1\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      // 12 x (octave + 1) would overflow.
      {head + "phrase p\n  c999999999:1\nend\n", "line 5: octave out of range '999999999'"},
      // Beyond a long: must not wrap around to an octave that fits.
      {head + "phrase p\n  c4294967300:1\nend\n", "line 5: octave out of range '4294967300'"},
      {head + "phrase p\n  c99999999999999999999999:1\nend\n", "line 5: octave out of range"},
      {head + "phrase p\n  c4:4294967297\nend\n", "line 5: bad duration '4294967297'"},
      {"title \"T\"\ntempo 4294967416\n", "line 2: tempo out of range"},
      {head + "section s 4294967297\nend\n", "line 4: bar count out of range"},
      {head + "phrase p\n  c4:1\nend\nsection s 1\n  lead p*4294967297\nend\n", "line 8: repeat count out of range"},
      // 139,811 bars need a five-byte delta time; far fewer are allowed.
      {head + "section s 139811\nend\n", "line 4: the piece would be longer than 10000 bars"},
      {head + "section a 6000\nend\nsection b 6000\nend\n", "line 6: the piece would be longer than 10000 bars"},
  };
  for (const Case& c : cases) {
    CompiledSong song;
    std::string error;
    EXPECT_FALSE(CompileScore(c.text, &song, &error)) << c.error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "got: " << error;
  }
}

TEST(ScoreLimits, ThePieceAtTheBarLimitCompiles) {
  CompiledSong song;
  std::string error;
  ASSERT_TRUE(CompileScore("title \"T\"\ntempo 300\ntrack lead channel 1 program 1\nphrase p\n  c4:1\nend\n"
                           "section s 10000\n  lead p\nend\n",
                           &song, &error))
      << error;
  EXPECT_EQ(song.bars, 10000);
}

}  // namespace
