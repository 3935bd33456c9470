// The recorder's mobile-network file "net3g.ncf" in a card's root folder, and the system-password files.
//
// "net3g.ncf" is 336 bytes, little-endian, every byte not named zero: the magic at 0; in the network form (mode 0)
// user name at 4 (32 bytes), network password at 36 (20), APN at 56 (68), the server port as decimal digits at 124
// (8), server address at 132 (68), dial-up number at 200 (20), the 3G switch at 220 and the system password at 228
// (20); in the password form (mode 1) the old system password at 228, the new one at 248 and its 64-byte cipher
// text at 268. The mode word is at 224, and the last word the XOR of the 83 before it. Texts are UTF-8, zero-padded,
// and may fill their field. The recorder's older 228-byte form ends with the XOR of 56 words at 224.
//
// "code.dat" holds the same 64 cipher bytes: the new password's first two 16-byte blocks enciphered, twice over.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings/card_files.h"

#include "app/settings/net3g_settings.h"

inline constexpr uint32_t kNet3GMagic = 0x789A1234;
inline constexpr size_t kNet3GFileBytes = 336;
inline constexpr size_t kNet3GOldFileBytes = 228;
inline constexpr size_t kSystemPasswordCipherBytes = 64;

// The status shown on the 3G page: "3G Net Configuration - " and the state word, both translated.
std::string Net3GStatus(const char* stateWord);

// Section "3G_Default" of Config.ini into the network fields; the system passwords and the status stay.
void LoadNet3GDefaults(Net3GSettings& settings);

// Reads folder/"net3g.ncf" in either form: status "Loaded!" and true. A missing or bad file is left as it is and
// the fields take their defaults (LoadNet3GDefaults); the result then tells whether the folder can take a new file
// (status "Load fail!", true) or not (status "No device!", false).
bool LoadNet3GFile(Net3GSettings& settings, const std::filesystem::path& folder);

// Writes the network form into folder/"net3g.ncf": status "Saved!" and true; "Create Failed!" and false when it
// cannot be written whole or the port lies outside 1..65535.
bool SaveNet3GFile(Net3GSettings& settings, const std::filesystem::path& folder);

// The 64-byte cipher text of a new system password (UTF-8, written in the locale's character set).
std::array<uint8_t, kSystemPasswordCipherBytes> SystemPasswordCipherText(const std::string& newPassword,
                                                                         const std::array<uint8_t, 24>& key);

// The password form of "net3g.ncf" (old and new system password, the new one enciphered), then "code.dat", as the
// files of one save: without its code the password form would only cost the card its network settings, so they
// are written both or neither (cardfiles::WriteAllOrNothing).
std::vector<cardfiles::FileWrite> SystemPasswordFiles(const Net3GSettings& settings,
                                                      const std::filesystem::path& folder,
                                                      const std::array<uint8_t, 24>& key);

