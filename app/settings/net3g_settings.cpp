#include "app/settings/net3g_settings.h"

#include <utility>

namespace {
Net3GFileWriter& Writer() {
    static Net3GFileWriter writer;
    return writer;
}
}  // namespace

void ResetNet3GSettings(Net3GSettings& settings) {
    std::string status = std::move(settings.status);
    settings = Net3GSettings{};
    settings.status = std::move(status);
}

void SetNet3GFileWriter(Net3GFileWriter writer) { Writer() = std::move(writer); }

const Net3GFileWriter& GetNet3GFileWriter() { return Writer(); }
