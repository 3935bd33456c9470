/*
 * Maps the browser control's major version to a document-mode number and stores it in the registry
 * under the 32-bit and the native key, with the executable's file name as the value name.
 */
#include "app/browser_emulation.h"

#include "platform/core/program_folder.h"
#include "platform/core/registry_store.h"

uint32_t BrowserEmulationValue(const std::array<uint16_t, 4>& version) {
    switch (version[0]) {
    case 9: return 9999;
    case 10: return 10001;
    default: return 11001;
    }
}

void SetBrowserEmulation(const std::array<uint16_t, 4>& version) {
    const std::string name = platform::ExecutablePath().filename().string();
    const uint32_t value = BrowserEmulationValue(version);
    for (const char* key : {kBrowserEmulationKey32, kBrowserEmulationKey}) {
        platform::Registry().SetDword(platform::RegistryRoot::LocalMachine, key, name, value);
    }
}
