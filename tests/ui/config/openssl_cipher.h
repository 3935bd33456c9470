// An independent AES-192 in ECB mode without padding: the openssl command-line tool, run on a file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/run_program.h"
#include "tests/support/temp_folder.h"

namespace configtest {

// The cipher text of plain (a whole number of 16-byte blocks) under key; empty when openssl failed.
inline std::string OpensslAes192Ecb(const std::array<uint8_t, 24>& key, const std::string& plain) {
    testsupport::TempFolder folder;
    std::ofstream(folder / "plain", std::ios::binary) << plain;
    std::string keyHex;
    for (uint8_t byte : key) {
        static const char kDigits[] = "0123456789abcdef";
        keyHex += kDigits[byte >> 4];
        keyHex += kDigits[byte & 15];
    }
    const platform::ProgramRun run =
        platform::RunProgram({"openssl", "enc", "-aes-192-ecb", "-nopad", "-K", keyHex, "-in",
                              (folder / "plain").string(), "-out", (folder / "cipher").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream cipher(folder / "cipher", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(cipher), {});
}

}  // namespace configtest
