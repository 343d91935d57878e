// quirvane-course: course designer's tool. One entry per subcommand in the table below.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/course/course_commands.h"
#include "tools/course/course_plot.h"
#include "tools/course/planner.h"

namespace {

// Both the help text and the dispatch in main walk the table of these, so a new row is enough to
// add a command.
struct Subcommand {
  const char* name;
  const char* usage;
  // The returned value becomes the exit status of the process.
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

// Each usage string spells out its command's name again, so a rename has to change both fields.
const Subcommand kSubcommands[] = {
    {"compile", "compile SOURCE OUT.csd   compile a course description into a course file",
     course_tool::CompileCommand},
    {"check", "check FILE.csd            validate a course file, print its summary and warnings",
     course_tool::CheckCommand},
    {"solve", "solve FILE.csd [--out RUN.rpl] [--beam N]  plan a fast run, print its time, laps and events",
     course_tool::SolveCommand},
    {"plot", "plot FILE.csd OUT.png [--run RUN.rpl] [--across UNITS]  draw the course from the side, with a run",
     course_tool::PlotCommand},
};

// Passes status through so that callers can return the call directly: 0 on stdout for requested
// help, 2 on stderr for misuse.
int Usage(std::ostream& out, int status) {
  out << "usage: quirvane-course COMMAND ARGS...\n";
  for (const Subcommand& s : kSubcommands) out << "  " << s.usage << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before argv[1] is read as a string.
  if (argc < 2) return Usage(std::cerr, 2);
  const std::string command = argv[1];
  if (command == "--help" || command == "help") return Usage(std::cout, 0);
  // "solve a.csd --beam 64" hands run {"a.csd", "--beam", "64"}; with nothing after the command
  // the vector is empty.
  for (const Subcommand& s : kSubcommands)
    if (command == s.name) return s.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  std::cerr << "quirvane-course: unknown command '" << command << "'\n";
  return Usage(std::cerr, 2);
}
