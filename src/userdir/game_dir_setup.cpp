/*
 * Reads the launch options, locates the installed data and the player's directory, and brings a
 * game directory up to date with the data. PrepareGameDir walks the data tree, creates missing
 * directories and replaces files whose bytes differ, passing over those IsPlayersOwnFile matches.
 * It deletes nothing that exists only in the game directory, and a failure part way leaves the
 * files already copied in place. Apart from InstalledDataDir, which just returns an empty string,
 * the public functions that can fail put a message in *error, so that pointer must not be null.
 */
#include "userdir/game_dir_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace userdir {

bool ParseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error) {
  // Options collect in a local copy, so a failed parse leaves *options untouched. When --dir is
  // repeated, the last one wins.
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--whole-multiples") {
      o.whole_multiples = true;
    } else if (arg == "--dir" || arg.rfind("--dir=", 0) == 0) {
      if (arg == "--dir") {
        if (i + 1 >= argc) {
          *error = "--dir needs a directory";
          return false;
        }
        // The next argument is taken whatever it looks like: "--dir --help" names a directory
        // called --help.
        o.dir = argv[++i];
      } else {
        o.dir = arg.substr(6);
      }
      if (o.dir.empty()) {
        *error = "--dir needs a directory";
        return false;
      }
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  *options = o;
  return true;
}

std::string InstalledDataDir(const std::string& exe_path) {
  if (exe_path.empty()) return "";
  std::error_code ec;
  // Two steps up from the program, then down: /usr/bin/game gives /usr/share/quirvane. The
  // directory counts only if it holds the first course file.
  fs::path data = fs::path(exe_path).parent_path().parent_path() / "share" / "quirvane";
  if (!fs::is_regular_file(data / "crs01.csd", ec)) return "";
  return data.lexically_normal().string();
}

std::string DefaultUserDir(const std::function<const char*(const char*)>& getenv, std::string* error) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "quirvane").string();
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local" / "share" / "quirvane").string();
  *error = "neither XDG_DATA_HOME nor HOME names a directory; start the game with --dir DIR";
  return "";
}

bool IsPlayersOwnFile(const std::string& relative) {
  if (relative == "sdt.dat") return true;
  const std::string prefix = "gst/hsr", suffix = ".rpl";
  // The length test, 7 + 4 = 11 characters, keeps the suffix position from wrapping below zero.
  // "gst/hsr1.rpl" matches, "gst/hsr/1.rpl" does not.
  return relative.size() >= prefix.size() + suffix.size() && relative.compare(0, prefix.size(), prefix) == 0 &&
         relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         relative.find('/', prefix.size()) == std::string::npos;
}

namespace {

bool ReadWhole(const fs::path& path, std::vector<char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Reason(const std::error_code& ec) { return ec.message(); }

// Writes bytes to a temporary file beside target and renames it over target.
bool WriteReplacing(const fs::path& target, const std::vector<char>& bytes, std::string* error) {
  // Being in the target's own directory keeps the rename within one file system; the process id
  // keeps two running copies off each other's temporary file.
  const fs::path temp = target.string() + ".new-" + std::to_string(getpid());
  FILE* f = std::fopen(temp.string().c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + temp.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int write_errno = errno;
  // Closing flushes buffered bytes, so a full disk may show up only here. The write's errno was
  // saved first because fclose can change it.
  if (std::fclose(f) != 0) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) {
    std::remove(temp.string().c_str());
    *error = "cannot write " + temp.string() + ": " + std::strerror(write_errno);
    return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.string().c_str());
    *error = "cannot replace " + target.string() + ": " + Reason(ec);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareGameDir(const std::string& data_dir, const std::string& dir, PrepareReport* report, std::string* error) {
  PrepareReport r;
  std::error_code ec;
  const fs::path root(dir);
  if (!fs::is_directory(root, ec)) {
    // symlink_status does not follow the link, so a dangling link is reported here instead of
    // reaching create_directories.
    if (fs::exists(fs::symlink_status(root, ec))) {
      *error = "cannot use " + dir + " as the game directory: it is not a directory";
      return false;
    }
    fs::create_directories(root, ec);
    if (ec) {
      *error = "cannot create the game directory " + dir + ": " + Reason(ec);
      return false;
    }
    r.created = true;
  }
  fs::recursive_directory_iterator it(data_dir, fs::directory_options::follow_directory_symlink, ec);
  if (ec) {
    *error = "cannot read the game data in " + data_dir + ": " + Reason(ec);
    return false;
  }
  std::vector<char> shipped, current;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& source = it->path();
    const std::string relative = source.lexically_relative(data_dir).generic_string();
    // Skipped even when the target lacks it, so a matching file in the data is never copied.
    if (IsPlayersOwnFile(relative)) continue;
    const fs::path target = root / relative;
    if (it->is_directory(ec)) {
      if (!fs::is_directory(target, ec)) {
        fs::create_directories(target, ec);
        if (ec) {
          *error = "cannot create " + target.string() + ": " + Reason(ec);
          return false;
        }
      }
      continue;
    }
    if (!it->is_regular_file(ec)) continue;  // follows a link to the file it names
    if (!ReadWhole(source, &shipped)) {
      *error = "cannot read " + source.string() + ": " + std::strerror(errno);
      return false;
    }
    // Comparing sizes first avoids reading a target that must differ; equal files are not
    // rewritten.
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == shipped.size() && ReadWhole(target, &current) &&
        current == shipped) {
      ++r.unchanged;
      continue;
    }
    if (fs::is_directory(target, ec)) {
      *error = "cannot update " + target.string() + ": a directory is in the way";
      return false;
    }
    if (!WriteReplacing(target, shipped, error)) return false;
    ++r.copied;
  }
  // Each increment resets ec, so errors from the checks inside the loop do not reach this point. A
  // failed increment also ends the walk, and only ec tells that from a complete one.
  if (ec) {
    *error = "cannot read the game data in " + data_dir + ": " + Reason(ec);
    return false;
  }
  if (report != nullptr) *report = r;
  return true;
}

}  // namespace userdir
