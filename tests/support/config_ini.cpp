/*
 * Wraps a caller's own lines in a fixed set of foreign ones and later checks that those foreign
 * lines outlived a rewrite. Writing and checking share kOtherLines, so a line added there is both
 * written and looked for. Files are opened in binary mode in both directions, which leaves the CR
 * LF pairs visible to the check.
 */
#include "tests/support/config_ini.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {
namespace {

const std::vector<std::string> kOtherLines = {
    "; Config.ini", "[Config]", "Skin=Blue", "AutoPlay=1", "Plate=\xEC\x84\x9C\xEC\x9A\xB8 12", "",
    "[config1]",    "Volume=-500", "",
};
constexpr std::string_view kConfigSection = "[Config]";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    // A final line feed adds no empty last line: "a\r\nb\r\n" gives "a\r" and "b\r", with the
    // carriage returns left for the caller to check.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string ConfigWithOtherLines(std::string_view ownLines) {
    std::string text;
    for (const std::string& line : kOtherLines) {
        text += line + "\r\n";
        if (line == kConfigSection) text += ownLines;
    }
    return text;
}

void WriteConfigWithOtherLines(const std::filesystem::path& path, std::string_view ownLines) {
    std::ofstream(path, std::ios::binary) << ConfigWithOtherLines(ownLines);
}

testing::AssertionResult KeepsOtherConfigLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty() || text.back() != '\n') return testing::AssertionFailure() << "no CR LF at the end:\n" << text;
    size_t found = 0;
    for (std::string line : LinesOf(text)) {
        if (line.empty() || line.back() != '\r') return testing::AssertionFailure() << "a line without CR LF:\n" << text;
        line.pop_back();
        // found is the index of the next line expected. Lines that differ are passed over, so a
        // writer may add its own anywhere, but a lost or reordered line stops the count there.
        if (found < kOtherLines.size() && line == kOtherLines[found]) ++found;
    }
    if (found < kOtherLines.size())
        return testing::AssertionFailure() << "the line \"" << kOtherLines[found] << "\" is gone:\n" << text;
    return testing::AssertionSuccess();
}

}  // namespace testsupport
