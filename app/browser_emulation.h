// The document mode that the system's browser control uses for this program, chosen from that control's version.
#pragma once

#include <array>
#include <cstdint>

// The feature-control key under the local machine's root, in the 32-bit branch and in the native one.
inline constexpr const char* kBrowserEmulationKey32 =
    "Software\\Wow6432Node\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
inline constexpr const char* kBrowserEmulationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The value for a browser control of that version (major, minor, build, revision): 9999 for major 9, 10001 for
// major 10, 11001 for any other.
uint32_t BrowserEmulationValue(const std::array<uint16_t, 4>& version);

// Writes the value under both keys, named after the running program's file name.
void SetBrowserEmulation(const std::array<uint16_t, 4>& version);
