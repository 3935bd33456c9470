/*
 * Encrypts and decrypts single 16-byte AES blocks under a 192-bit key, using table lookups in
 * place of field arithmetic per byte. The tables are shared by all ciphers and filled at the
 * latest by the first SetKey, which then expands the key into one schedule per direction, kept in
 * the cipher. Both directions run through the same rounds and differ only in tables, S-box,
 * schedule and diagonal step. The block functions build nothing themselves, so SetKey must come
 * first.
 */
#include "ui/config/aes_cipher.h"

#include <bit>

namespace {

constexpr int kRounds = 12;
constexpr int kKeyWords = kAes192KeyBytes / 4;

using ByteTable = std::array<uint8_t, 256>;
using WordTable = std::array<uint32_t, 256>;

ByteTable sbox;
ByteTable inverseSbox;
std::array<WordTable, 4> forwardTables;
std::array<WordTable, 4> inverseTables;
std::array<uint32_t, 10> roundConstants;
// InvMixColumns of a round-key word, byte by byte.
std::array<WordTable, 4> keyDerivationTables;

bool tablesPending = true;
bool keyDerivationTablesPending = true;
int tableBuilds = 0;

// Doubles in AES's field: a bit shifted out at the top is folded back as 0x1B, so 0x80 becomes
// 0x1B.
uint8_t TimesX(uint8_t value) { return static_cast<uint8_t>((value << 1) ^ ((value & 0x80) ? 0x1B : 0)); }

// A word is one state column with its first byte on top, which is the numbering Byte uses for
// rows.
uint32_t LoadBigEndian(std::span<const uint8_t, kAesBlockBytes> bytes, int word) {
    const uint8_t* b = bytes.data() + 4 * word;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void StoreBigEndian(uint32_t value, std::span<uint8_t, kAesBlockBytes> bytes, int word) {
    uint8_t* b = bytes.data() + 4 * word;
    b[0] = uint8_t(value >> 24);
    b[1] = uint8_t(value >> 16);
    b[2] = uint8_t(value >> 8);
    b[3] = uint8_t(value);
}

uint8_t Byte(uint32_t word, int fromTop) { return uint8_t(word >> (24 - 8 * fromTop)); }

// Each table word the first table's word rotated right by 8 bits per table.
void FillRotations(std::array<WordTable, 4>& tables) {
    for (int i = 0; i < 256; ++i) {
        for (int t = 1; t < 4; ++t) tables[t][i] = std::rotr(tables[0][i], 8 * t);
    }
}

void BuildKeyDerivationTables() {
    for (int t = 0; t < 4; ++t) {
        // The inverse tables undo the S-box before mixing; indexing them through the S-box cancels
        // that and leaves the mixing alone. Both must be filled before this runs.
        for (int i = 0; i < 256; ++i) keyDerivationTables[t][i] = inverseTables[t][sbox[i]];
    }
    ++tableBuilds;
}

uint32_t InverseMixColumn(uint32_t word) {
    return keyDerivationTables[0][Byte(word, 0)] ^ keyDerivationTables[1][Byte(word, 1)] ^
           keyDerivationTables[2][Byte(word, 2)] ^ keyDerivationTables[3][Byte(word, 3)];
}

uint32_t SubWord(uint32_t word) {
    return (uint32_t(sbox[Byte(word, 0)]) << 24) | (uint32_t(sbox[Byte(word, 1)]) << 16) |
           (uint32_t(sbox[Byte(word, 2)]) << 8) | sbox[Byte(word, 3)];
}

// The key words, then steps of six: the first word from the previous one rotated, substituted and XORed with the
// step's round constant, each word XORed with the word six places back.
void ExpandKey(std::span<const uint8_t, kAes192KeyBytes> key, std::array<uint32_t, 54>& words) {
    for (int i = 0; i < kKeyWords; ++i) {
        words[i] = (uint32_t(key[4 * i]) << 24) | (uint32_t(key[4 * i + 1]) << 16) | (uint32_t(key[4 * i + 2]) << 8) |
                   key[4 * i + 3];
    }
    // Eight steps fill words 6 to 53; the 13 round keys use the first 52.
    for (int step = 0; kKeyWords * (step + 1) < int(words.size()); ++step) {
        const uint32_t* from = words.data() + kKeyWords * step;
        uint32_t* to = words.data() + kKeyWords * (step + 1);
        to[0] = from[0] ^ roundConstants[step] ^ SubWord(std::rotl(from[kKeyWords - 1], 8));
        // Runs upwards because each word needs the new word just before it.
        for (int i = 1; i < kKeyWords; ++i) to[i] = from[i] ^ to[i - 1];
    }
}

// The equivalent inverse cipher takes the round keys last first, the inner ones through InvMixColumns.
void DeriveDecryptionKeys(const std::array<uint32_t, 54>& encryption, std::array<uint32_t, 52>& decryption) {
    for (int round = 0; round <= kRounds; ++round) {
        // The first and last round keys are added outside the column mixing, so they are copied
        // unchanged. Round 0 takes encryption words 48 to 51, round 12 takes words 0 to 3.
        const bool inner = round != 0 && round != kRounds;
        for (int c = 0; c < 4; ++c) {
            const uint32_t word = encryption[4 * (kRounds - round) + c];
            decryption[4 * round + c] = inner ? InverseMixColumn(word) : word;
        }
    }
}

// One round over the state: table `t` takes byte t of column (c + t * step) mod 4, the ShiftRows diagonal
// (step 1 forwards, 3 backwards).
std::array<uint32_t, 4> Round(const std::array<WordTable, 4>& tables, const std::array<uint32_t, 4>& state, int step,
                              const uint32_t* roundKey) {
    std::array<uint32_t, 4> next;
    for (int c = 0; c < 4; ++c) {
        next[c] = roundKey[c];
        // For column 0, table 1 reads column 1 when encrypting and column 3 when decrypting. The
        // result goes to a separate array because later columns still need the old state.
        for (int t = 0; t < 4; ++t) next[c] ^= tables[t][Byte(state[(c + t * step) % 4], t)];
    }
    return next;
}

// The last round: S-box lookups along the same diagonal, no column mixing.
void FinalRound(const ByteTable& box, const std::array<uint32_t, 4>& state, int step, const uint32_t* roundKey,
                std::span<uint8_t, kAesBlockBytes> output) {
    for (int c = 0; c < 4; ++c) {
        uint32_t word = 0;
        for (int t = 0; t < 4; ++t) word |= uint32_t(box[Byte(state[(c + t * step) % 4], t)]) << (24 - 8 * t);
        StoreBigEndian(word ^ roundKey[c], output, c);
    }
}

void RunCipher(const std::array<WordTable, 4>& tables, const ByteTable& box, const uint32_t* roundKeys, int rounds,
               int step, std::span<const uint8_t, kAesBlockBytes> input, std::span<uint8_t, kAesBlockBytes> output) {
    std::array<uint32_t, 4> state;
    // The whole input is read into the state before any output is written, so both spans may be
    // the same block.
    for (int c = 0; c < 4; ++c) state[c] = LoadBigEndian(input, c) ^ roundKeys[c];
    for (int round = 1; round < rounds; ++round) state = Round(tables, state, step, roundKeys + 4 * round);
    FinalRound(box, state, step, roundKeys + 4 * rounds, output);
}

}  // namespace

void BuildAesTables() {
    if (!tablesPending) return;
    // Powers and logarithms of the generator 3 give the multiplicative inverses.
    std::array<uint8_t, 256> power;
    std::array<uint8_t, 256> logarithm{};
    uint8_t x = 1;
    for (int i = 0; i < 256; ++i) {
        power[i] = x;
        // The powers repeat after 255 steps, so the last pass stores 255 as the logarithm of 1,
        // replacing 0. The inverse lookup below then reads power[0] for 1.
        logarithm[x] = uint8_t(i);
        x ^= TimesX(x);
    }
    const auto multiply = [&](uint8_t a, uint8_t b) -> uint8_t {
        // Zero has no logarithm and is handled apart; other products add logarithms modulo 255.
        return (a && b) ? power[(logarithm[a] + logarithm[b]) % 255] : 0;
    };

    x = 1;
    for (uint32_t& constant : roundConstants) {
        constant = uint32_t(x) << 24;
        x = TimesX(x);
    }

    // Zero has no inverse, so its entry is set by hand and the loop starts at 1.
    sbox[0] = 0x63;
    inverseSbox[0x63] = 0;
    for (int i = 1; i < 256; ++i) {
        const uint8_t inverse = power[255 - logarithm[i]];
        // The inverse is XORed with its four rotations and 0x63: for 1 that is 0x1F ^ 0x63 = 0x7C.
        const uint8_t value = inverse ^ std::rotl(inverse, 1) ^ std::rotl(inverse, 2) ^ std::rotl(inverse, 3) ^
                              std::rotl(inverse, 4) ^ 0x63;
        sbox[i] = value;
        inverseSbox[value] = uint8_t(i);
    }

    for (int i = 0; i < 256; ++i) {
        const uint8_t s = sbox[i];
        const uint8_t twice = TimesX(s);
        // Substitution and column mixing in one word, the S-box value times 2, 1, 1 and 3. Entry 0
        // has 0x63, giving 0xC66363A5.
        forwardTables[0][i] = (uint32_t(twice) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | uint8_t(twice ^ s);
        const uint8_t r = inverseSbox[i];
        inverseTables[0][i] = (uint32_t(multiply(14, r)) << 24) | (uint32_t(multiply(9, r)) << 16) |
                              (uint32_t(multiply(13, r)) << 8) | multiply(11, r);
    }
    // Needs the first table complete, as the other three are copied from it.
    FillRotations(forwardTables);
    FillRotations(inverseTables);
    tablesPending = false;
    ++tableBuilds;
}

void AesCipher::SetKey(std::span<const uint8_t, kAes192KeyBytes> key) {
    BuildAesTables();
    rounds = kRounds;
    ExpandKey(key, encryptionKeys);
    // Built once, after BuildAesTables has filled the tables it reads and before the decryption
    // keys need it.
    if (keyDerivationTablesPending) {
        BuildKeyDerivationTables();
        keyDerivationTablesPending = false;
    }
    DeriveDecryptionKeys(encryptionKeys, decryptionKeys);
}

void EncryptBlock(const AesCipher& cipher, std::span<const uint8_t, kAesBlockBytes> input,
                  std::span<uint8_t, kAesBlockBytes> output) {
    RunCipher(forwardTables, sbox, cipher.encryptionKeys.data(), cipher.rounds, 1, input, output);
}

void DecryptBlock(const AesCipher& cipher, std::span<const uint8_t, kAesBlockBytes> input,
                  std::span<uint8_t, kAesBlockBytes> output) {
    RunCipher(inverseTables, inverseSbox, cipher.decryptionKeys.data(), cipher.rounds, 3, input, output);
}

// Counts the two table sets separately: 1 after BuildAesTables alone, 2 once a key has been set,
// however many keys follow.
int AesTableBuildCount() { return tableBuilds; }
