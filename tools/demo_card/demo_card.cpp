// vantor2-demo-card <output.sd|image>: writes the demo recording (three minutes of both channels with sound and a
// route) as a raw backup when the name ends in ".sd", else as a card image.
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tests/support/synthetic/demo_recording.h"
#include "tests/support/synthetic/synthetic_card.h"

namespace {

bool IsRawBackupName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".sd";
}

void PrintUsage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s <output.sd|image>\n"
                 "Writes the demo recording as a raw backup (a name ending in .sd) or as a card image.\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    // An option is never taken for a file name; "./-name" still writes a file of that name.
    if (argv[1][0] == '-') {
        const std::string option = argv[1];
        const bool help = option == "--help" || option == "-h";
        PrintUsage(help ? stdout : stderr, argv[0]);
        return help ? 0 : 2;
    }
    const std::filesystem::path output = argv[1];
    try {
        const synthetic::CardRequest request = synthetic::DemoRequest();
        const synthetic::SyntheticCard card = IsRawBackupName(output) ? synthetic::WriteRawBackup(request, output)
                                                                      : synthetic::WriteCardImage(request, output);
        std::printf("%s: %zu recordings, %llu bytes\n", output.string().c_str(), card.recordings.size(),
                    static_cast<unsigned long long>(card.sizeBytes));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", output.string().c_str(), error.what());
        return 1;
    }
}
