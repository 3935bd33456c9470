// The map-key import (resource 112): the user types the key of the keyed map service, and the map page for that
// service is written into the program folder with the key in its script's address; from the next start on the
// map window loads that page.
#pragma once

#include <filesystem>
#include <string>

#include "platform/qt/dialog.h"

// Writes the page template of that resource id into the file with "key=", the key and "&" put before the first
// "v=3." that starts more than 16 bytes before the template's end (a template without one is copied as it is), each
// LF written as CR LF. Every byte of the key but letters, digits, "_" and "-" is percent-encoded, so that no key
// changes the address or the page around it. False when the template is missing or the file cannot be written.
bool WriteMapPageWithKey(int resourceId, const std::filesystem::path& file, const std::string& key);

class CGenGMapKey : public platform::Dialog {
public:
    static constexpr int kTemplateId = 112;
    static constexpr int kPageTemplateId = 251;
    // The key is read in the locale's character set and cut to this many bytes.
    static constexpr size_t kMaxKeyBytes = 63;
    enum Control { kKeyLabel = 1112, kKeyEdit = 1113 };

    explicit CGenGMapKey(platform::Window* parent);

    // The dark skin and the translated texts.
    bool OnInitDialog() override;
    // Writes "mapdlg_google.htm" into the program folder and sets "UsedMapType" to 1; an empty key is asked for
    // again and writes nothing.
    void OnOK() override;
};
