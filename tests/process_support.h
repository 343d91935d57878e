// Running the built tools from a test, alike on Linux and on Windows: the tool's path as the shell of
// the system wants it, and a command line's exit code and output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace testing_support {

// The built tool NAME (quirvane-headless, quirvane-course, ...) of this build folder.
inline std::string ToolPath(const std::string& name) {
#if defined(_WIN32)
  return (std::filesystem::path(QUIRVANE_BINARY_DIR) / (name + ".exe")).make_preferred().string();
#else
  return (std::filesystem::path(QUIRVANE_BINARY_DIR) / name).string();
#endif
}

// Runs a command line through the system's shell and returns the program's exit code (-1 when it did
// not end normally), its standard output (with its standard error when the command line sends it
// there, "2>&1") in *output.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
#if defined(_WIN32)
  // The shell takes the whole line in quotes, so that a quoted program path stays quoted.
  FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (output != nullptr) *output = out;
#if defined(_WIN32)
  return _pclose(pipe);
#else
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace testing_support
