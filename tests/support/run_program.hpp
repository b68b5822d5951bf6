#pragma once
// Runs a program as a user would from a shell (a name without a slash is
// looked up in PATH): its own arguments, standard input from /dev/null,
// standard output and standard error kept apart.

#include <string>
#include <vector>

namespace tessaly::test {

struct ProgramRun {
    int status;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `environment` holds NAME=VALUE entries set for the program on top of this
// process's environment.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {});

}  // namespace tessaly::test
