// The demo-card tool takes an argument that starts with "-" as an option, never as the name of the file to write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoCardTest, OptionsPrintTheUsageAndWriteNothing) {
    testsupport::TempFolder folder;
    struct Case {
        const char* argument;
        int exitCode;
        bool usageOnStdout;
    };
    for (const Case& c : {Case{"--help", 0, true}, Case{"-h", 0, true}, Case{"-x", 2, false},
                          Case{"--output=demo.sd", 2, false}}) {
        const toolstest::ToolRun run = toolstest::RunTool(DEMO_CARD_PATH, {c.argument}, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.argument;
        const std::string& usage = c.usageOnStdout ? run.out : run.err;
        EXPECT_EQ(usage.rfind("usage: ", 0), 0u) << c.argument << ": " << run.out << run.err;
        EXPECT_FALSE(fs::exists(fs::current_path() / c.argument)) << c.argument;
    }
}

}  // namespace
