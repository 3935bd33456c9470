// The commands of card-probe. Each prints its JSON result on standard output and throws UsageError or ProbeError
// (probe_source.h) when it cannot run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cardprobe {

// A command line after the command word: the plain arguments in order and the "--name value" options.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    // The option's value; none when it was not given.
    std::optional<std::string> Option(const std::string& name) const;
    // Whether an option without a value (a flag such as --force) was given.
    bool Flag(const std::string& name) const;
    // The option as a whole number above 0; none when it was not given, UsageError for any other text.
    std::optional<int32_t> PositiveOption(const std::string& name) const;
    // Throws UsageError unless exactly `count` plain arguments were given and every option is one of `allowed`.
    void Expect(size_t count, const std::vector<std::string>& allowed) const;
};

void ListCommand(const CommandLine& line);
void PlayCommand(const CommandLine& line);
void BackupCommand(const CommandLine& line);
void ExportCommand(const CommandLine& line);
void TripsCommand(const CommandLine& line);
void DrivesCommand(const CommandLine& line);

// Moves whatever else the program prints (the engine's own notes) to standard error, so that standard output
// carries the JSON alone.
void ReserveStandardOutputForJson();
// The JSON text followed by a line end, on standard output.
void PrintJson(const std::string& json);

}  // namespace cardprobe
