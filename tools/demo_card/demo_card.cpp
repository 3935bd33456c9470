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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.sd|image>\n", argv[0]);
        return 2;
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
