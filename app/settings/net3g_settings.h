// The 3G part of the settings record. Its file ("net3g.ncf") belongs to the recorder configuration, which
// registers the writer that the save-all uses.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

inline constexpr int kDefaultServerPort = 5612;

struct Net3GSettings {
    std::string userName;
    std::string password;
    std::string serverAddress;
    std::string apn;
    std::string dialUpNumber;
    std::string systemPassword;  // the device's own password
    std::string oldSystemPassword;
    std::string newSystemPassword;
    std::string confirmSystemPassword;
    std::string status;  // kept by ResetNet3GSettings
    int serverPort = kDefaultServerPort;
    int enable3G = 0;
};

// Empties the texts (not the status), port 5612, 3G off.
void ResetNet3GSettings(Net3GSettings& settings);

inline constexpr const char* kNet3GFileName = "net3g.ncf";

// Writes "net3g.ncf" into folder; true when written.
using Net3GFileWriter = std::function<bool(Net3GSettings& settings, const std::filesystem::path& folder)>;

// Registered by the recorder configuration; until then the save-all counts an enabled 3G file as not written.
void SetNet3GFileWriter(Net3GFileWriter writer);
const Net3GFileWriter& GetNet3GFileWriter();

// The key that enciphers the system password in the card's 3G files: Config.ini [Config] "SystemPasswordKey", 48
// hexadecimal digits with the first byte first. The recorder's own key when the value is missing, or is not 48
// hexadecimal digits (*malformed then says so).
std::array<uint8_t, 24> SystemPasswordKey(bool* malformed = nullptr);
