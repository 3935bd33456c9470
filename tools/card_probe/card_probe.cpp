// card-probe: runs the engine without a window on a card image, a raw backup or a card index file, and lists the
// drives the source dialog offers.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "tools/card_probe/commands.h"
#include "tools/card_probe/probe_source.h"

namespace {

constexpr const char* kUsage =
    "usage: card-probe list SOURCE\n"
    "       card-probe play SOURCE --rate R [--from \"YYYY-MM-DD HH:MM:SS\"] [--seconds S]\n"
    "       card-probe backup SOURCE OUT.sd --records i,j,...\n"
    "       card-probe export SOURCE DIR --record i --format avi|mp4 [--channels 1,2] [--split SECONDS]\n"
    "       card-probe trips SOURCE\n"
    "       card-probe drives [--root DIR] [--force]\n"
    "SOURCE: a .sd, .ts or .idx file, or image:PATH for a card image (image1:PATH for one of layout 1)\n";

// Options that stand alone, without a value.
constexpr std::string_view kFlagOptions[] = {"--force"};

// Splits everything after the command word: "export a.sd out --record 3" gives the positionals
// "a.sd" and "out" and the option "record" with the value "3". Any option name is accepted here;
// each command checks its own names through Expect().
cardprobe::CommandLine ParseCommandLine(int argc, char** argv) {
    cardprobe::CommandLine line;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with("--")) {
            line.positional.emplace_back(argument);
            continue;
        }
        // A flag is stored with an empty value and does not consume the next argument, so "drives
        // --force --root /x" still reads --root as an option.
        if (std::find(std::begin(kFlagOptions), std::end(kFlagOptions), argument) != std::end(kFlagOptions)) {
            // emplace() leaves an existing entry alone and reports false, which is how a repeated
            // option is noticed.
            if (!line.options.emplace(std::string(argument.substr(2)), "").second)
                throw cardprobe::UsageError("the option " + std::string(argument) + " is given twice");
            continue;
        }
        if (i + 1 >= argc) throw cardprobe::UsageError("the option " + std::string(argument) + " needs a value");
        // The next argument becomes the value whatever it looks like, even when it starts with two
        // dashes.
        if (!line.options.emplace(std::string(argument.substr(2)), argv[i + 1]).second)
            throw cardprobe::UsageError("the option " + std::string(argument) + " is given twice");
        ++i;
    }
    return line;
}

}  // namespace

namespace cardprobe {

std::optional<std::string> CommandLine::Option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

// Looks only at presence, so it is also true for an option that carries a value.
bool CommandLine::Flag(const std::string& name) const { return options.contains(name); }

std::optional<int32_t> CommandLine::PositiveOption(const std::string& name) const {
    const std::optional<std::string> text = Option(name);
    if (!text) return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars() stops at the first character that does not fit, so the end must be compared
    // too: "12x" and "1.5" are refused there. Empty text and 3000000000, which exceeds int32_t,
    // set the error, while "0" and "-5" parse and fail the last test.
    if (error != std::errc() || end != text->data() + text->size() || value <= 0)
        throw UsageError("--" + name + " must be a positive whole number, not " + *text);
    return value;
}

// The parser lets unknown names through, so a command should call this before it reads its
// options; otherwise a mistyped option would go unnoticed.
void CommandLine::Expect(size_t count, const std::vector<std::string>& allowed) const {
    if (positional.size() != count)
        throw UsageError("expected " + std::to_string(count) + " arguments, got " + std::to_string(positional.size()));
    for (const auto& [name, value] : options) {
        bool known = false;
        for (const std::string& each : allowed) known = known || each == name;
        if (!known) throw UsageError("unknown option --" + name);
    }
}

namespace {

// Where PrintJson() writes: plain standard output until ReserveStandardOutputForJson() has
// succeeded.
FILE* jsonOutput = stdout;

}  // namespace

// Keeps a duplicate of the original standard output for the JSON and then points descriptor 1 at
// standard error. If a step fails, jsonOutput stays on stdout and the program still works, with
// the JSON and other prints mixed.
void ReserveStandardOutputForJson() {
    // Text still buffered belongs to the old target and must leave before the descriptor is
    // switched.
    std::fflush(stdout);
    const int json = dup(STDOUT_FILENO);
    if (json < 0) return;
    FILE* stream = fdopen(json, "w");
    if (stream == nullptr) {
        close(json);
        return;
    }
    // Replacing the descriptor, not just the stream, also catches output that bypasses stdio. On
    // failure, fclose() closes the duplicate as well.
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fclose(stream);
        return;
    }
    jsonOutput = stream;
}

void PrintJson(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), jsonOutput);
    std::fputc('\n', jsonOutput);
    // Flushed at once, because a command may print its result and then still throw, as
    // BackupCommand() does for an incomplete copy.
    std::fflush(jsonOutput);
}

}  // namespace cardprobe

// The exit code is 0 for success, 1 when a command fails and 2 for a wrong command line, which
// also prints the usage.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Comes after the help branch, whose text is meant for the real standard output, and before
    // any command can start the engine.
    cardprobe::ReserveStandardOutputForJson();
    try {
        const cardprobe::CommandLine line = ParseCommandLine(argc, argv);
        if (command == "list") {
            cardprobe::ListCommand(line);
        } else if (command == "play") {
            cardprobe::PlayCommand(line);
        } else if (command == "backup") {
            cardprobe::BackupCommand(line);
        } else if (command == "export") {
            cardprobe::ExportCommand(line);
        } else if (command == "trips") {
            cardprobe::TripsCommand(line);
        } else if (command == "drives") {
            cardprobe::DrivesCommand(line);
        } else {
            throw cardprobe::UsageError("unknown command " + std::string(command));
        }
    } catch (const cardprobe::UsageError& error) {
        std::fprintf(stderr, "card-probe: %s\n%s", error.what(), kUsage);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "card-probe: %s\n", error.what());
        return 1;
    }
    return 0;
}
