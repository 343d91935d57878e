// Parsing of the device command strings.
#include <gtest/gtest.h>

#include <string>

#include "platform/device_command.h"

namespace {

using platform::DeviceCommand;
using platform::ParseDeviceCommand;
using Verb = DeviceCommand::Verb;

// Runs command strings through the parser and compares the result with a table, then checks the
// case-blind name comparison on its own. A row holds the string and the four fields expected from
// it. Rows expecting Unknown are compared by verb alone, so their remaining columns carry no
// meaning.
struct ParseCase {
  const char* command;
  Verb verb;
  const char* file;
  const char* alias;
  uint32_t from_ms;
};

// The two long numbers sit on either side of the 32-bit limit: 4294967295 is accepted as it
// stands, while 4294967296 must be refused as a whole rather than wrap round to 0.
TEST(DeviceCommand, ParsesTheVocabularyAndRejectsEverythingElse) {
  const ParseCase cases[] = {
      // What the game sends.
      {"open snd/bgm1.mid alias BGM1", Verb::Open, "snd/bgm1.mid", "BGM1", 0},
      {"open null alias BGM2", Verb::Open, "null", "BGM2", 0},
      {"open snd/engine_air.wav alias Engine_Air", Verb::Open, "snd/engine_air.wav", "Engine_Air", 0},
      {"play BGM1 notify from 0", Verb::Play, "", "BGM1", 0},
      {"play Engine notify from 8928", Verb::Play, "", "Engine", 8928},
      {"play Accel_Off notify from 0", Verb::Play, "", "Accel_Off", 0},
      {"stop Engine", Verb::Stop, "", "Engine", 0},
      {"stop BGM2 notify", Verb::Stop, "", "BGM2", 0},
      {"close Accel_Off", Verb::Close, "", "Accel_Off", 0},
      // Key words in any case, extra spaces, no notify.
      {"PLAY engine FROM 10000", Verb::Play, "", "engine", 10000},
      {"  Open  a.wav   ALIAS  x  ", Verb::Open, "a.wav", "x", 0},
      {"play Engine from 4294967295", Verb::Play, "", "Engine", 4294967295u},
      {"Stop X NOTIFY", Verb::Stop, "", "X", 0},
      // Not in the vocabulary.
      {"", Verb::Unknown, "", "", 0},
      {"   ", Verb::Unknown, "", "", 0},
      {"play Engine", Verb::Unknown, "", "", 0},
      {"play Engine notify", Verb::Unknown, "", "", 0},
      {"play Engine from", Verb::Unknown, "", "", 0},
      {"play Engine from -5", Verb::Unknown, "", "", 0},
      {"play Engine from 12ms", Verb::Unknown, "", "", 0},
      {"play Engine from 4294967296", Verb::Unknown, "", "", 0},
      {"play Engine wait from 5", Verb::Unknown, "", "", 0},
      {"play Engine notify from 5 extra", Verb::Unknown, "", "", 0},
      {"open snd/a.wav", Verb::Unknown, "", "", 0},
      {"open snd/a.wav as A", Verb::Unknown, "", "", 0},
      {"open snd/a.wav alias", Verb::Unknown, "", "", 0},
      {"open my file.wav alias A", Verb::Unknown, "", "", 0},
      {"stop", Verb::Unknown, "", "", 0},
      {"stop A wait", Verb::Unknown, "", "", 0},
      {"close", Verb::Unknown, "", "", 0},
      {"close A B", Verb::Unknown, "", "", 0},
      {"seek Engine to 0", Verb::Unknown, "", "", 0},
      {"status BGM1 mode", Verb::Unknown, "", "", 0},
  };
  for (const ParseCase& c : cases) {
    // The rows share the same checks below, so the trace is what tells which command failed.
    SCOPED_TRACE(std::string("command: \"") + c.command + "\"");
    DeviceCommand d = ParseDeviceCommand(c.command);
    EXPECT_EQ(d.verb, c.verb);
    if (c.verb == Verb::Unknown) continue;
    EXPECT_EQ(d.file, c.file);
    EXPECT_EQ(d.alias, c.alias);
    EXPECT_EQ(d.from_ms, c.from_ms);
  }
}

// The parser hands an alias back in the case it was written in ("engine" stays "engine" in the
// table above), so matching names is left to this comparison. Length counts too: "Engine" is a
// prefix of "Engine_Air" and must still not match.
TEST(DeviceCommand, AliasesCompareWithoutCase) {
  EXPECT_TRUE(platform::EqualsIgnoreCase("Engine_Air", "ENGINE_air"));
  EXPECT_TRUE(platform::EqualsIgnoreCase("", ""));
  EXPECT_FALSE(platform::EqualsIgnoreCase("Engine", "Engine_Air"));
  EXPECT_FALSE(platform::EqualsIgnoreCase("BGM1", "BGM2"));
}

}  // namespace
