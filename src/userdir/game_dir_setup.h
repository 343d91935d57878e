// Where the installed Linux game plays: its own writable game directory for each user, made from the
// game data installed with it. This is start-up of the Linux executable only; the game itself knows
// nothing of it and simply plays in its working directory.
//
// An installed game (the executable in PREFIX/bin, its data in PREFIX/share/quirvane) plays in
// $XDG_DATA_HOME/quirvane (by default ~/.local/share/quirvane), or in the directory given with --dir.
// At every start the shipped files there (courses, pictures, sounds, ghost sets, the font) are made
// equal to the installed ones, so an upgrade reaches them; the player's own files, the records
// gst/hsr*.rpl and the settings sdt.dat, are never written, and files the data does not ship are left
// alone. A game run from the build tree (no installed data beside it) plays in its working directory.
#pragma once

#include <functional>
#include <string>

namespace userdir {

struct LaunchOptions {
  std::string dir;               // --dir DIR: play there; empty = the default
  bool whole_multiples = false;  // --whole-multiples: scale the picture by whole multiples only
  bool help = false;             // --help
  bool version = false;          // --version
};

// Reads the command line (argv[0] is the program). False with a message for an unknown option or a
// missing value.
bool ParseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error);

// The installed game data that belongs to the executable at exe_path (EXE_DIR/../share/quirvane when
// it holds a game: a course file crs01.csd); empty when there is none, as in the build tree.
std::string InstalledDataDir(const std::string& exe_path);

// The default per-user game directory: $XDG_DATA_HOME/quirvane when that variable is an absolute path,
// else $HOME/.local/share/quirvane. getenv reads a variable (null when unset). Empty, with a message in
// *error, when neither variable is usable.
std::string DefaultUserDir(const std::function<const char*(const char*)>& getenv, std::string* error);

// True for the files that are the player's own: gst/hsr*.rpl and sdt.dat (path relative to the game
// directory, '/' separated).
bool IsPlayersOwnFile(const std::string& relative);

struct PrepareReport {
  bool created = false;  // the directory did not exist before
  int copied = 0;        // shipped files written (new or brought up to date)
  int unchanged = 0;     // shipped files that were already equal
};

// Creates dir (with its parents) when missing and brings every shipped file of data_dir into it. Each
// file is written to a temporary file beside it and renamed over the old one, so an interrupted start
// leaves either the old or the new file. False, with a message naming the path and the reason, when the
// directory cannot be made or a file cannot be read or written.
bool PrepareGameDir(const std::string& data_dir, const std::string& dir, PrepareReport* report, std::string* error);

}  // namespace userdir
