// Runs a program (no shell) and keeps what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace toolstest {

struct ToolRun {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in the working folder `scratch`, its output caught through pipes, and waits for it.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& scratch);

}  // namespace toolstest
