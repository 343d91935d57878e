// The engine sound of the player's car: which sample is started where, and which are stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/sound_commands.h"
#include "test_support.h"

namespace {

// Returns the device commands in log order, without the first field and the "mci " tag. In a line
// with no space, find gives npos and space + 1 wraps to 0, so the compare still starts inside the
// string and simply fails.
std::vector<std::string> MciLines(const platform::HeadlessSystem& sys) {
  std::vector<std::string> out;
  for (const std::string& line : sys.Log()) {
    const size_t space = line.find(' ');
    if (line.compare(space + 1, 4, "mci ") == 0) out.push_back(line.substr(space + 5));
  }
  return out;
}

// One row of the table: the state of car 0 going in, then the text and the exact command list,
// order included, expected from a single call.
struct EngineCase {
  uint8_t pedal, on_ground;
  float speed;
  const char* position;  // TextBuf afterwards
  std::vector<std::string> commands;
};

TEST(UpdateEngineSound, StartsOneSampleAtTheSpeedsPositionAndStopsTheOtherTwo) {
  const std::vector<std::string> ground_stops = {"stop Engine_Air", "stop Accel_Off"};
  const std::vector<std::string> air_stops = {"stop Engine", "stop Accel_Off"};
  auto with = [](std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> v = {std::move(first)};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  };
  const std::vector<std::string> released = {"play Accel_Off notify from 0", "stop Engine", "stop Engine_Air"};
  // The position is 10000 x speed / 28, cut to an integer and capped at 10000: speed 25 gives
  // 8928.57, so 8928; speed 0.05 gives 17.86, so 17; speed 30 would give 10714 and stays at 10000.
  const EngineCase cases[] = {
      {1, 1, 0.0f, "0", with("play Engine notify from 0", ground_stops)},
      {1, 1, 25.0f, "8928", with("play Engine notify from 8928", ground_stops)},
      {1, 1, 14.0f, "5000", with("play Engine notify from 5000", ground_stops)},
      {1, 1, 28.0f, "10000", with("play Engine notify from 10000", ground_stops)},
      {1, 1, 30.0f, "10000", with("play Engine notify from 10000", ground_stops)},
      {1, 1, 27.99f, "9996", with("play Engine notify from 9996", ground_stops)},
      // One frame of acceleration from rest: floor, not rounding.
      {1, 1, 0.05f, "17", with("play Engine notify from 17", ground_stops)},
      {1, 0, 20.0f, "7142", with("play Engine_Air notify from 7142", air_stops)},
      {1, 0, 0.0f, "0", with("play Engine_Air notify from 0", air_stops)},
      {1, 0, 45.5f, "10000", with("play Engine_Air notify from 10000", air_stops)},
      // Released: the wind-down always from its start, on the road or in the air; the position is
      // still worked out.
      {0, 1, 20.0f, "7142", released},
      {0, 0, 25.0f, "8928", released},
      {0, 1, 0.0f, "0", released},
  };
  for (const EngineCase& c : cases) {
    // A new system for each row keeps the log down to that row's commands, since the whole list is
    // compared.
    platform::HeadlessSystem sys;
    quirvane::Form1 form(sys);
    form.SeMode = 2;
    form.Pedal[0] = c.pedal;
    form.Cars[0].OnGround = c.on_ground;
    form.Cars[0].Speed = c.speed;
    // A leftover value that matches no row, so the check on TextBuf passes only if the call wrote
    // it, even where "0" is expected.
    form.TextBuf = "junk";
    form.UpdateEngineSound();
    const std::string label = "pedal " + std::to_string(c.pedal) + " ground " + std::to_string(c.on_ground) +
                              " speed " + std::to_string(c.speed);
    EXPECT_EQ(MciLines(sys), c.commands) << label;
    EXPECT_EQ(form.TextBuf, c.position) << label;
  }
}

TEST(UpdateEngineSound, OnlyTheCarOfThePlayerCounts) {
  platform::HeadlessSystem sys;
  quirvane::Form1 form(sys);
  form.SeMode = 2;
  form.Pedal[0] = 1;
  form.Cars[0].OnGround = 1;
  form.Cars[0].Speed = 25.0f;
  // The other cars differ in all three inputs. Reading the wrong pedal would start Accel_Off, the
  // wrong ground flag Engine_Air, and the wrong speed position 1071.
  for (int i = 1; i < 9; ++i) {
    form.Pedal[i] = 0;
    form.Cars[i].OnGround = 0;
    form.Cars[i].Speed = 3.0f;
  }
  form.UpdateEngineSound();
  ASSERT_FALSE(MciLines(sys).empty());
  EXPECT_EQ(MciLines(sys)[0], "play Engine notify from 8928");
}

TEST(UpdateEngineSound, SendsNothingUnlessEffectsAndEngineAreOn) {
  for (uint8_t se_mode : {0, 1}) {
    for (uint8_t pedal : {0, 1}) {
      platform::HeadlessSystem sys;
      quirvane::Form1 form(sys);
      form.SeMode = se_mode;
      form.Pedal[0] = pedal;
      form.Cars[0].OnGround = 1;
      form.Cars[0].Speed = 12.0f;
      // The text must survive: with the engine sound off, not even the position is worked out into
      // TextBuf.
      form.TextBuf = "kept";
      form.UpdateEngineSound();
      // The whole log must be empty, not just its mci lines. The int casts make the message show
      // digits, as a uint8_t would be streamed as a character.
      EXPECT_TRUE(sys.Log().empty()) << "SeMode " << int(se_mode) << " pedal " << int(pedal);
      EXPECT_EQ(form.TextBuf, "kept");
    }
  }
}

// The position rule over the whole speed range: never above 10000, never decreasing with speed, and
// exactly the integer part of 10000 x speed / 28 at whole speeds.
TEST(EngineStartPosition, FollowsTheSpeedUpToTheEndOfTheFirstTenSeconds) {
  int32_t previous = 0;
  for (int i = 0; i <= 4000; ++i) {
    // Dividing the integer counter each time, rather than adding 0.01 repeatedly, keeps whole
    // speeds exact for the comparison below.
    const float speed = static_cast<float>(i / 100.0);
    const int32_t p = quirvane::EngineStartPosition(speed);
    ASSERT_GE(p, previous) << speed;
    ASSERT_LE(p, 10000) << speed;
    previous = p;
    // Above 28 the cap applies and the plain quotient no longer holds, so the exact check ends at
    // i = 2800.
    if (i % 100 == 0 && i <= 2800) {
      EXPECT_EQ(p, (10000 * (i / 100)) / 28) << speed;
    }
  }
  EXPECT_EQ(previous, 10000);
}

TEST(WriteDecimal, WritesPlainDigits) {
  const std::pair<int32_t, const char*> cases[] = {{0, "0"}, {7, "7"}, {10000, "10000"}, {8928, "8928"},
                                                   {2147483647, "2147483647"}};
  for (const auto& [value, text] : cases) {
    // The largest int32_t has ten digits, so they fit. The string is built from the returned
    // length and needs no terminator.
    char out[12];
    const size_t n = quirvane::WriteDecimal(value, out);
    EXPECT_EQ(std::string(out, n), text);
  }
}

}  // namespace
