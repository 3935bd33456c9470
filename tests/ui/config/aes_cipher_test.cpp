/*
 * Checks AesCipher with 24-byte keys against published vectors and against OpenSSL. A test first
 * sets a key, which is expanded into round key words for both directions, and then runs
 * EncryptBlock or DecryptBlock on single 16-byte blocks. The tables behind this are built per
 * process and not per cipher, so their build count is compared across several keys and objects.
 */
#include "ui/config/aes_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/ui/config/openssl_cipher.h"

namespace {

using Block = std::array<uint8_t, kAesBlockBytes>;

// Two hex digits make one byte, so the text needs 2 * N digits: in "dda9..." byte 1 comes from
// "a9" and is 169.
template <size_t N>
std::array<uint8_t, N> FromHex(const std::string& hex) {
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// The AES-192 example cipher of FIPS-197, appendix C.2.
const auto kExampleKey = FromHex<24>("000102030405060708090a0b0c0d0e0f1011121314151617");
const Block kExamplePlain = FromHex<16>("00112233445566778899aabbccddeeff");
const Block kExampleCipher = FromHex<16>("dda97ca4864cdfe06eaf70a0ec0d7191");

TEST(AesCipherTest, EnciphersAndDeciphersTheStandardsAes192Example) {
    AesCipher cipher;
    cipher.SetKey(kExampleKey);
    // A key of six words gives 6 + 6 = 12 rounds.
    EXPECT_EQ(cipher.rounds, 12);
    Block output{};
    EncryptBlock(cipher, kExamplePlain, output);
    EXPECT_EQ(output, kExampleCipher);
    DecryptBlock(cipher, kExampleCipher, output);
    EXPECT_EQ(output, kExamplePlain);
}

TEST(AesCipherTest, ExpandsTheStandardsAes192KeyIntoItsRoundKeyWords) {
    // FIPS-197, appendix A.2.
    AesCipher cipher;
    cipher.SetKey(FromHex<24>("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"));
    // Words 0 to 5 are the key itself and 6 is the first derived one; 12 rounds need 4 * 13 = 52
    // words, so 51 is the last.
    const struct {
        int index;
        uint32_t word;
    } words[] = {{0, 0x8e73b0f7}, {5, 0x522c6b7b}, {6, 0xfe0c91f7}, {7, 0x2402f5a5}, {11, 0x5c56fec2},
                 {12, 0x4db7b4bd}, {48, 0xe98ba06f}, {51, 0x01002202}};
    for (const auto& w : words) EXPECT_EQ(cipher.encryptionKeys[w.index], w.word) << w.index;
    // The inverse cipher starts with the last round key and ends with the first.
    EXPECT_EQ(cipher.decryptionKeys[0], 0xe98ba06fu);
    // The round keys are reversed but the four words within one keep their order: 51 is word 3 of
    // the first round key.
    EXPECT_EQ(cipher.decryptionKeys[51], 0x809079e5u);
}

TEST(AesCipherTest, EnciphersEveryBlockOnItsOwnWithTheSameKey) {
    AesCipher cipher;
    cipher.SetKey(kExampleKey);
    Block first{};
    Block second{};
    EncryptBlock(cipher, kExamplePlain, first);
    EncryptBlock(cipher, kExamplePlain, second);
    EXPECT_EQ(first, second);
    AesCipher another;
    another.SetKey(kExampleKey);
    EncryptBlock(another, kExamplePlain, second);
    EXPECT_EQ(first, second);
    Block back{};
    DecryptBlock(another, first, back);
    EXPECT_EQ(back, kExamplePlain);
}

TEST(AesCipherTest, BuildsItsTablesOncePerProcess) {
    BuildAesTables();
    AesCipher cipher;
    cipher.SetKey(kExampleKey);
    BuildAesTables();
    const int builds = AesTableBuildCount();
    EXPECT_EQ(builds, 2);  // the shared tables and the key-derivation tables, each once, whoever asked first
    // A new key and a new object must both reuse the tables, so the count stays as it was.
    cipher.SetKey(FromHex<24>("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"));
    AesCipher another;
    another.SetKey(kExampleKey);
    EXPECT_EQ(AesTableBuildCount(), builds);
    Block output{};
    EncryptBlock(another, kExamplePlain, output);
    EXPECT_EQ(output, kExampleCipher);
}

TEST(AesCipherTest, EnciphersBlocksAsOpensslDoes) {
    const auto key = FromHex<24>("9b4fa1c67e3d28f0b5a9c4e17d6f3b2a8e0c5d9f1a7b4c63");
    std::string plain;
    // 37 is odd, so the 64 bytes all differ modulo 256 and no two blocks are alike.
    for (int i = 0; i < 4 * kAesBlockBytes; ++i) plain.push_back(char(i * 37 + 11));
    const std::string expected = configtest::OpensslAes192Ecb(key, plain);
    // Equal sizes mean that no padding block was added, and they keep the substr calls below in
    // range.
    ASSERT_EQ(expected.size(), plain.size());
    AesCipher cipher;
    cipher.SetKey(key);
    for (size_t at = 0; at < plain.size(); at += kAesBlockBytes) {
        Block input{};
        Block output{};
        std::copy_n(plain.begin() + long(at), kAesBlockBytes, input.begin());
        EncryptBlock(cipher, input, output);
        EXPECT_EQ(std::string(output.begin(), output.end()), expected.substr(at, kAesBlockBytes)) << at;
    }
}

}  // namespace
