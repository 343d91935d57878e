// The subcommands of quirvane-course. Each takes the arguments after its name, prints to out and err,
// and returns the process exit status (0 done, 1 failed, 2 wrong usage).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace course_tool {

// compile SOURCE OUT.csd: compiles a course description; writes nothing when the source has errors.
int CompileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// check FILE.csd: validates a course file as the game would and prints its summary and warnings.
// Warnings do not fail the check; an invalid file does.
int CheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace course_tool
