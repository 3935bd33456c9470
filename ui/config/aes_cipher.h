// AES with a 192-bit key (12 rounds), one 16-byte block at a time with no chaining: how the system password is
// enciphered in the card's 3G files. Table-driven; the shared tables are computed once per process, and the cipher
// is used on the user-interface thread only (the tables and their flags have no lock).
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int kAesBlockBytes = 16;
inline constexpr int kAes192KeyBytes = 24;

// Computes the S-boxes, the forward and inverse round tables and the round constants, once per process: later
// calls find them built.
void BuildAesTables();

struct AesCipher {
    // Expands the key (first byte first) into both round-key schedules; builds the shared tables on first use.
    void SetKey(std::span<const uint8_t, kAes192KeyBytes> key);

    std::array<uint32_t, 54> encryptionKeys{};  // 13 round keys of 4 words are used
    std::array<uint32_t, 52> decryptionKeys{};  // for the equivalent inverse cipher
    int rounds = 0;
};

// Input and output must not overlap.
void EncryptBlock(const AesCipher& cipher, std::span<const uint8_t, kAesBlockBytes> input,
                  std::span<uint8_t, kAesBlockBytes> output);
void DecryptBlock(const AesCipher& cipher, std::span<const uint8_t, kAesBlockBytes> input,
                  std::span<uint8_t, kAesBlockBytes> output);

// How many times the shared and the key-derivation tables have been computed in this process.
int AesTableBuildCount();
