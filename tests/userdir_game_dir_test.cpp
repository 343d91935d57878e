// The installed game's start-up: its options, where the per-user game directory is, and how that
// directory is made from the installed data and kept up to date without touching the player's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "userdir/game_dir_setup.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Makes the parent directories first, so a test can name a deep path in one call. An existing file
// is replaced whole, which the upgrade test uses to stand in for new releases and damaged files.
// Binary mode keeps the bytes exactly as given.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below dir with its contents.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // The walk reports a link to a regular file as a regular file and reads through it, so a tree
  // comparison cannot tell a link from a copy. Empty directories leave no entry. Keys are relative
  // with forward slashes, as in "img/att.bmp".
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = Read(e.path());
  return files;
}

TEST(LaunchOptions, CommandLines) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::string dir;
    bool whole, help, version;
    // Compared only when ok is false.
    const char* error;
  };
  const Case cases[] = {
      {{}, true, "", false, false, false, ""},
      {{"--dir", "/media/stick/quirvane"}, true, "/media/stick/quirvane", false, false, false, ""},
      {{"--dir=games/q"}, true, "games/q", false, false, false, ""},
      {{"--whole-multiples", "--dir", "x"}, true, "x", true, false, false, ""},
      {{"--help"}, true, "", false, true, false, ""},
      {{"-h"}, true, "", false, true, false, ""},
      {{"--version"}, true, "", false, false, true, ""},
      {{"--dir"}, false, "", false, false, false, "--dir needs a directory"},
      {{"--dir="}, false, "", false, false, false, "--dir needs a directory"},
      {{"--fullscreen"}, false, "", false, false, false, "unknown option --fullscreen"},
      {{"mydir"}, false, "", false, false, false, "unknown option mydir"},
  };
  for (const Case& c : cases) {
    // The parser gets the program name in front, as main would, so the count passed is one more
    // than the number of options.
    std::vector<const char*> argv = {"quirvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const char* a : argv) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    userdir::LaunchOptions o;
    // The marker serves both outcomes: a successful parse without --dir must replace it with the
    // empty string, and a failed parse must leave it standing.
    o.dir = "untouched";
    std::string error;
    ASSERT_EQ(userdir::ParseLaunchOptions(static_cast<int>(argv.size()), argv.data(), &o, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(o.dir, "untouched") << "a failed parse changes nothing";
      continue;
    }
    EXPECT_EQ(o.dir, c.dir);
    EXPECT_EQ(o.whole_multiples, c.whole);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
  }
}

TEST(UserGameDir, FromTheBaseDirectoryVariables) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // empty: an error
  };
  // An absolute XDG_DATA_HOME wins even without HOME. An empty or relative one counts as unset and
  // falls back to HOME, and a relative HOME is no use either, so the last row is an error.
  const Case cases[] = {
      {"/data/me", "/home/me", "/data/me/quirvane"},
      {nullptr, "/home/me", "/home/me/.local/share/quirvane"},
      {"", "/home/me", "/home/me/.local/share/quirvane"},
      {"relative/dir", "/home/me", "/home/me/.local/share/quirvane"},  // relative: ignored
      {"/data/me", nullptr, "/data/me/quirvane"},
      {nullptr, nullptr, ""},
      {"relative", "also/relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    // The lookup is passed in, so the result does not depend on the environment the test runs in.
    // A null return means the variable is unset.
    auto env = [&](const char* name) -> const char* {
      if (std::string(name) == "XDG_DATA_HOME") return c.xdg;
      if (std::string(name) == "HOME") return c.home;
      return nullptr;
    };
    std::string error;
    std::string dir = userdir::DefaultUserDir(env, &error);
    EXPECT_EQ(dir, c.expected);
    // With no usable variable the message must name --dir, the option that lets the player choose
    // a directory by hand.
    if (dir.empty()) {
      EXPECT_NE(error.find("--dir"), std::string::npos) << error;
    }
  }
}

TEST(UserGameDir, PlayersOwnFiles) {
  // The settings file counts only at the top level, and records only directly inside gst, starting
  // with hsr and ending in .rpl. "gst/hsr1/a.rpl" has the right beginning and ending but a further
  // directory between them, so it is refused.
  const std::pair<const char*, bool> cases[] = {
      {"sdt.dat", true},          {"gst/hsr011.rpl", true},  {"gst/hsr042.rpl", true},
      {"gst/hsr.rpl", true},      {"gst/gst011f.rpl", false}, {"crs01.csd", false},
      {"img/att.bmp", false},     {"gst/hsr011.rpl.bak", false}, {"x/gst/hsr011.rpl", false},
      {"gst/hsr1/a.rpl", false},  {"snd/sdt.dat", false},
  };
  for (auto [path, own] : cases) EXPECT_EQ(userdir::IsPlayersOwnFile(path), own) << path;
}

TEST(UserGameDir, InstalledDataBesideTheExecutable) {
  TempDir t;
  // The data is looked for relative to the executable: from usr/bin/quirvane it is
  // usr/share/quirvane. The test adds the data piece by piece, and the answer stays empty until a
  // course file is there.
  const fs::path exe = t.path() / "usr" / "bin" / "quirvane";
  Write(exe, "");
  EXPECT_EQ(userdir::InstalledDataDir(exe.string()), "") << "no data installed";
  Write(t.path() / "usr" / "share" / "quirvane" / "img" / "att.bmp", "x");
  EXPECT_EQ(userdir::InstalledDataDir(exe.string()), "") << "data without a course is no game";
  Write(t.path() / "usr" / "share" / "quirvane" / "crs01.csd", "x");
  EXPECT_EQ(userdir::InstalledDataDir(exe.string()), (t.path() / "usr" / "share" / "quirvane").string());
  EXPECT_EQ(userdir::InstalledDataDir(""), "");
}

// Installed data with a font linked from elsewhere, as the package installs it.
class PrepareGameDir : public ::testing::Test {
 protected:
  // Also called by hand from the failure test to rebuild everything, so it must work again after
  // the directories have been removed.
  void SetUp() override {
    data_ = t_.path() / "share" / "quirvane";
    Write(data_ / "crs01.csd", "course one");
    Write(data_ / "img" / "att.bmp", "atlas");
    Write(data_ / "gst" / "gst011f.rpl", "ghost");
    Write(t_.path() / "fonts" / "DejaVuSans.ttf", "font");
    fs::create_directories(data_ / "font");
    fs::create_symlink(t_.path() / "fonts" / "DejaVuSans.ttf", data_ / "font" / "DejaVuSans.ttf");
    // Never shipped, but if they were they still must not reach the player's directory.
    Write(data_ / "sdt.dat", "shipped settings");
    Write(data_ / "gst" / "hsr011.rpl", "shipped record");
    // Only named, not created: the first Prepare has to make it along with its missing parents.
    user_ = t_.path() / "home" / ".local" / "share" / "quirvane";
  }

  bool Prepare(userdir::PrepareReport* report, std::string* error) {
    return userdir::PrepareGameDir(data_.string(), user_.string(), report, error);
  }

  TempDir t_;
  fs::path data_, user_;
};

TEST_F(PrepareGameDir, FirstStartUpgradeAndThePlayersFiles) {
  userdir::PrepareReport report;
  std::string error;
  ASSERT_TRUE(Prepare(&report, &error)) << error;
  EXPECT_TRUE(report.created);
  // Six files lie in the installed data, but sdt.dat and gst/hsr011.rpl belong to the player and
  // are passed over, which leaves four.
  EXPECT_EQ(report.copied, 4);
  const std::map<std::string, std::string> first = {{"crs01.csd", "course one"},
                                                    {"img/att.bmp", "atlas"},
                                                    {"gst/gst011f.rpl", "ghost"},
                                                    {"font/DejaVuSans.ttf", "font"}};
  EXPECT_EQ(Tree(user_), first);
  // Needs its own check because Tree reads through links.
  EXPECT_FALSE(fs::is_symlink(user_ / "font" / "DejaVuSans.ttf")) << "the player's copy stands on its own";

  // The player plays: records, settings, a file of their own.
  Write(user_ / "gst" / "hsr011.rpl", "my record");
  Write(user_ / "gst" / "hsr012.rpl", "my other record");
  Write(user_ / "sdt.dat", "my settings");
  Write(user_ / "notes.txt", "mine");
  // The same report object goes in again, so copied falling from 4 to 0 shows that the numbers
  // describe one run and do not add up.
  ASSERT_TRUE(Prepare(&report, &error)) << error;
  EXPECT_FALSE(report.created);
  EXPECT_EQ(report.copied, 0);
  EXPECT_EQ(report.unchanged, 4);

  // An upgrade: a course changed (same size), a ghost set grew, a new picture; the player had also
  // damaged a shipped file.
  Write(data_ / "crs01.csd", "course ONE");
  Write(data_ / "gst" / "gst011f.rpl", "a longer ghost");
  Write(data_ / "img" / "csel.bmp", "course select");
  Write(user_ / "img" / "att.bmp", "atl");
  ASSERT_TRUE(Prepare(&report, &error)) << error;
  // Copied are the changed course, the longer ghost, the new picture and the damaged att.bmp,
  // which gets its shipped contents back. Only the font is unchanged.
  EXPECT_EQ(report.copied, 4);
  EXPECT_EQ(report.unchanged, 1);
  // The whole tree is compared, so a lost file or a stray extra one fails the test too: five
  // shipped files and four of the player's.
  const std::map<std::string, std::string> upgraded = {
      {"crs01.csd", "course ONE"},         {"img/att.bmp", "atlas"},
      {"img/csel.bmp", "course select"},   {"gst/gst011f.rpl", "a longer ghost"},
      {"font/DejaVuSans.ttf", "font"},     {"gst/hsr011.rpl", "my record"},
      {"gst/hsr012.rpl", "my other record"}, {"sdt.dat", "my settings"},
      {"notes.txt", "mine"},
  };
  EXPECT_EQ(Tree(user_), upgraded) << "no temporary file left, nothing of the player's touched";
}

TEST_F(PrepareGameDir, FailuresAreReportedWithThePath) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;  // part of the message
  };
  // The expected messages are built here, once, from paths the fixture has already set. They stay
  // right for every case because SetUp assigns the same paths each time.
  const Case cases[] = {
      {"the directory is a file", [&] { Write(user_, "x"); }, "is not a directory"},
      {"a parent is a file", [&] { Write(user_.parent_path(), "x"); }, "cannot create the game directory " + user_.string()},
      {"a directory where a shipped file goes", [&] { fs::create_directories(user_ / "crs01.csd"); },
       "a directory is in the way"},
      {"no installed data", [&] { fs::remove_all(data_); }, "cannot read the game data in " + data_.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case starts from a clean tree. Without this the obstacle of the previous case would
    // remain, and SetUp would throw when it creates the font link a second time.
    for (const char* part : {"home", "share", "fonts"}) fs::remove_all(t_.path() / part, ec);
    SetUp();
    c.arrange();
    std::string error;
    // A null report is allowed when the caller does not want the counts.
    EXPECT_FALSE(Prepare(nullptr, &error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
