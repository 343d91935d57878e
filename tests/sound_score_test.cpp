// The score notation of the music: notes, chord tones, drum grids, the form, and the errors a writer
// of a score is told about.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "content/music/score.h"
#include "sound_support.h"

namespace {

using content::music::CompiledSong;
using content::music::CompileScore;
using sound_support::Midi;

// A score with one melodic track (channel 1, chord roots from MIDI note 33) and one drum track.
std::string Score(const std::string& patterns, const std::string& sections) {
  return "title \"Test\"\ntempo 120\n"
         "track lead channel 1 program 82 gate 1.0 low 33\n"
         "track drums channel 10 program 1\n" +
         patterns + "\n" + sections;
}

Midi CompileAndParse(const std::string& text) {
  CompiledSong song;
  std::string error;
  EXPECT_TRUE(CompileScore(text, &song, &error)) << error;
  Midi m;
  EXPECT_TRUE(sound_support::ParseMidi(std::string(song.midi.begin(), song.midi.end()), &m, &error)) << error;
  return m;
}

// Keys sounding on a channel, in order of their start, and their start ticks.
std::vector<int> Keys(const Midi& m, int channel) {
  std::vector<int> keys;
  for (const auto& n : m.notes)
    if (n.channel == channel) keys.push_back(n.key);
  return keys;
}

TEST(Score, PhrasesGiveTheWrittenNotesAtTheirTimes) {
  const Midi m = CompileAndParse(Score("phrase p\n  c4:4 f#5:8 bb3:8 [d3 a3]:4. r:8 | e4:2+4 a4:8t a4:8t a4:8t\nend",
                                       "section s 2\n  lead p\nend"));
  ASSERT_EQ(m.notes.size(), 9u);
  const std::vector<int> keys = {60, 78, 58, 50, 57, 64, 69, 69, 69};
  const std::vector<int64_t> on = {0, 480, 720, 960, 960, 1920, 3360, 3520, 3680};
  const std::vector<int64_t> off = {480, 720, 960, 1680, 1680, 3360, 3520, 3680, 3840};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(m.notes[i].key, keys[i]) << i;
    EXPECT_EQ(m.notes[i].on, on[i]) << i;
    EXPECT_EQ(m.notes[i].off, off[i]) << i;
  }
  EXPECT_EQ(m.programs.at(0), 81) << "program numbers are written 1..128";
  EXPECT_DOUBLE_EQ(m.SecondsAt(m.end_tick), 4.0);  // two bars at 120 a minute
}

TEST(Score, GroovesFollowTheChordOfEachMoment) {
  struct Case {
    const char* chord;
    const char* groove;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"Am", "R:4 3:4 5:4 8:4", {33, 36, 40, 45}},
      {"A", "R:4 3:4 5:4 7:4", {33, 37, 40, 43}},
      {"E7", "R:4 3:4 5:4 7:4", {40, 44, 47, 50}},
      {"C/G", "R:4 3:4 5:4 8:4", {43, 40, 43, 55}},  // the bass from the slash, the rest from the chord
      {"Am", "R':2 R,:2", {45, 21}},
      {"Dsus4", "3:2 9:2", {43, 52}},
      {"Am", "P:1", {33, 40, 45}},
      {"Am", "C:1", {40, 45, 48}},  // the inversion centred near a fifth above the lowest root
  };
  for (const Case& c : cases) {
    const Midi m = CompileAndParse(Score(std::string("groove g\n  ") + c.groove + "\nend",
                                         std::string("section s 1\n  chords ") + c.chord + "\n  lead g\nend"));
    EXPECT_EQ(Keys(m, 0), c.keys) << c.chord << " " << c.groove;
  }
}

TEST(Score, ChordsChangeWithinABarAndSectionsTranspose) {
  const Midi m = CompileAndParse(Score("groove g\n  R:4 R:4 R:4 R:4\nend\nphrase p\n  a4:1\nend",
                                       "section s 1\n  transpose 2\n  chords F G\n  lead g\n  lead p\nend"));
  // F and G a whole tone up: G and A (roots from note 33: G2 and A1); the phrase's A4 becomes B4.
  std::vector<int> keys = Keys(m, 0);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<int>{33, 33, 43, 43, 71}));
  std::vector<std::pair<int64_t, int>> roots;
  for (const auto& n : m.notes)
    if (n.key != 71) roots.push_back({n.on, n.key});
  EXPECT_EQ(roots, (std::vector<std::pair<int64_t, int>>{{0, 43}, {480, 43}, {960, 33}, {1440, 33}}));
}

TEST(Score, SectionItemsRepeatToFillAndRestBarsKeepTheirPlace) {
  const Midi m = CompileAndParse(Score("phrase one\n  c5:1\nend\nphrase two\n  d5:1 | e5:1\nend",
                                       "section s 6\n  lead one -*2 two+1\nend"));
  std::vector<std::pair<int64_t, int>> got;
  for (const auto& n : m.notes) got.push_back({n.on / 1920, n.key});
  // one, rest, rest, two (a semitone up) over bars 3 and 4, then one again, then the list runs out of
  // room at the section's end.
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int>>{{0, 72}, {3, 75}, {4, 77}, {5, 72}}));
}

TEST(Score, DrumGridsPlaceHitsOnSixteenths) {
  const Midi m = CompileAndParse(Score("beat b\n  kick X...x...........\n  snare ....X.........o.\nend",
                                       "section s 1\n  drums b\nend"));
  std::vector<std::tuple<int64_t, int, int>> hits;
  for (const auto& n : m.notes) hits.push_back({n.on, n.key, n.velocity});
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::tuple<int64_t, int, int>>{{0, 36, 120}, {480, 36, 96}, {480, 38, 120},
                                                              {1680, 38, 62}}));
  for (const auto& n : m.notes) EXPECT_EQ(n.channel, 9);
  // A line that is not whole bars is refused.
  CompiledSong song;
  std::string error;
  EXPECT_FALSE(CompileScore(Score("beat b\n  kick X...x...........o...\nend", "section s 1\n  drums b\nend"), &song,
                            &error));
  EXPECT_NE(error.find("whole bars"), std::string::npos) << error;
}

TEST(Score, TellsTheLineOfEachMistake) {
  struct Case {
    std::string text;
    std::string error;  // expected start of the message
  };
  const std::string head = "title \"T\"\ntempo 120\ntrack lead channel 1 program 1\ntrack drums channel 10 program 1\n";
  const Case cases[] = {
      {head + "phrase p\n  c4:4 c4:4 c4:4 |\nend\n", "line 6: bar holds 1440 ticks"},
      {head + "phrase p\n  c4:2 c4:2 c4:4\nend\n", "line 6: note 'c4:4' runs over the bar line"},
      {head + "phrase p\n  h4:1\nend\n", "line 6: bad note 'h4'"},
      {head + "phrase p\n  c4:3\nend\n", "line 6: bad duration '3'"},
      {head + "phrase p\n  c4:1\n", "line 5: block without end"},
      {head + "section s 2\n  chords Am\nend\n", "line 6: section 's' has 2 bars but 1 bars of chords"},
      {head + "section s 1\n  chords Hm\nend\n", "line 6: bad chord 'Hm'"},
      {head + "section s 1\n  lead nothing\nend\n", "line 6: unknown pattern 'nothing'"},
      {head + "section s 1\n  bass x\nend\n", "line 6: unknown track 'bass'"},
      {head + "beat b\n  kick X...............\nend\nsection s 1\n  lead b\nend\n",
       "line 9: beats play only on the drum channel"},
      {head + "groove g\n  R:1\nend\nsection s 1\n  lead g\nend\n", "line 9: groove 'g' in a section without chords"},
      {head + "track lead channel 2 program 1\n", "line 5: track 'lead' defined twice"},
      {head + "track x channel 17 program 1\n", "line 5: channel out of range"},
      {head + "speed 3\n", "line 5: unknown word 'speed'"},
      {"title \"T\"\ntrack lead channel 1 program 1\nsection s 1\n  lead -\nend\n", "line 0: no tempo"},
  };
  for (const Case& c : cases) {
    CompiledSong song;
    std::string error;
    EXPECT_FALSE(CompileScore(c.text, &song, &error)) << c.error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "got: " << error;
  }
}

}  // namespace
