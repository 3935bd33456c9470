// export SOURCE DIR --record i --format avi|mp4 [--channels 1,2] [--split SECONDS]: a clip export of one listed
// recording, set up the way the source dialog's export sets up the engine.
#include <filesystem>
#include <memory>
#include <set>

#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/copy_end.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"

namespace cardprobe {
namespace {

namespace fs = std::filesystem;

struct ExportRequest {
    size_t position = 0;
    bool mp4 = false;
    std::array<bool, 2> channels{true, true};
    int32_t splitSeconds = engine::CRecordCtx::kDefaultSplitSeconds;
};

ExportRequest ParseRequest(const CommandLine& line, size_t listed) {
    ExportRequest request;
    const auto record = line.Option("record");
    if (!record) throw UsageError("export needs --record");
    request.position = ParsePositions(*record, listed).front();
    if (record->find(',') != std::string::npos) throw UsageError("export takes one --record");
    const auto format = line.Option("format");
    if (!format || (*format != "avi" && *format != "mp4")) throw UsageError("--format must be avi or mp4");
    request.mp4 = *format == "mp4";
    if (const auto channels = line.Option("channels")) {
        request.channels = {false, false};
        for (size_t channel : ParsePositions(*channels, 3)) {
            if (channel == 0) throw UsageError("--channels are numbered 1 and 2");
            request.channels[channel - 1] = true;
        }
    }
    request.splitSeconds = line.PositiveOption("split").value_or(request.splitSeconds);
    return request;
}

std::string FileNameTime(const engine::DateBytes& date) {
    std::string text = WallClockText(date);
    for (char& c : text) {
        if (c == ' ') c = '_';
        if (c == ':') c = '-';
    }
    return text;
}

// The files of a folder, in name order.
std::set<fs::path> FilesIn(const fs::path& folder) {
    std::set<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(entry.path());
    }
    return files;
}

// The export as the source dialog starts it: the whole recording, its pictures and sound on the chosen channels.
void StartExport(engine::CQlpCtrl& engine, engine::IndexRecord& record, const ExportRequest& request,
                 const fs::path& folder) {
    engine::ClipExportOptions options;
    options.path = (folder / (FileNameTime(record.startDate()) + "__" + FileNameTime(record.endDate()) + "-Cam.avi"))
                       .string();
    options.folder = folder.string();
    for (int c = 0; c < engine::kEngineChannels; ++c) options.video[c] = options.sound[c] = request.channels[c];
    options.mp4 = request.mp4;
    options.splitSeconds = request.splitSeconds;
    options.record = &record;
    options.rangeStart = EngineTime(record.startDate());
    options.rangeEnd = EngineTime(record.endDate());
    if (options.rangeStart > options.rangeEnd) throw ProbeError("the recording ends before it starts");
    if (!engine.StartClipExport(options)) throw ProbeError("the export does not start");
}

}  // namespace

void ExportCommand(const CommandLine& line) {
    line.Expect(2, {"record", "format", "channels", "split"});
    const fs::path folder = line.positional[1];
    const ProbeSource source(line.positional[0]);
    // Declared before the engine, so that it outlives the reader thread.
    std::unique_ptr<CopyMessages> messages;
    auto engine = std::make_unique<engine::CQlpCtrl>();
    messages = std::make_unique<CopyMessages>(engine->source);
    engine->notifyWindow[0] = messages.get();
    source.OpenOrFail(*engine);
    const std::vector<engine::IndexRecord*> listed = ListedRecords(*engine);
    const ExportRequest request = ParseRequest(line, listed.size());

    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) throw ProbeError("cannot create the folder " + folder.string());
    const std::set<fs::path> before = FilesIn(folder);
    StartExport(*engine, *listed[request.position], request, folder);
    const std::optional<platform::WindowMessage> end = WaitForCopyEnd(*engine, *messages);
    engine->StopEngine();
    if (!end) throw ProbeError("the export ended without its end message");

    JsonWriter json;
    json.BeginObject();
    json.Key("files");
    json.BeginArray();
    // The clips written: a clip never replaces a file, so they are the new files.
    for (const fs::path& file : FilesIn(folder)) {
        if (before.contains(file)) continue;
        json.BeginObject();
        json.Key("path");
        json.String(file.string());
        json.Key("bytes");
        json.Number(uint64_t{fs::file_size(file, error)});
        json.EndObject();
    }
    json.EndArray();
    // As the player's export worker judges it: every clip written whole.
    const bool complete = end->lParam == engine::kCopyEndComplete;
    json.Key("complete");
    json.Bool(complete);
    json.EndObject();
    PrintJson(json.Text());
    if (!complete) throw ProbeError("the export into " + folder.string() + " is incomplete: a clip could not be written");
}

}  // namespace cardprobe
