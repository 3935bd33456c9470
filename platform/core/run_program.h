// Runs another program by its argument vector (never through a shell) and waits for it.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
    int exitCode = -1;  // -1 when it could not be started or did not exit by itself
    std::string output;  // what it wrote to its standard output and error, in order
};

// arguments[0] is the program, looked up in PATH when it holds no '/'. Its standard input is empty.
ProgramRun RunProgram(const std::vector<std::string>& arguments);

}  // namespace platform
