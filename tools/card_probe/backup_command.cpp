// backup SOURCE OUT.sd --records i,j,...: a raw backup of listed recordings through the engine's copy run.
#include <filesystem>
#include <memory>

#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/copy_end.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"

namespace cardprobe {

void BackupCommand(const CommandLine& line) {
    line.Expect(2, {"records"});
    const auto positionsText = line.Option("records");
    if (!positionsText) throw UsageError("backup needs --records");
    const std::string output = line.positional[1];

    const ProbeSource source(line.positional[0]);
    // Declared before the engine, so that it outlives the reader thread.
    std::unique_ptr<CopyMessages> messages;
    auto engine = std::make_unique<engine::CQlpCtrl>();
    messages = std::make_unique<CopyMessages>(engine->source);
    engine->notifyWindow[0] = messages.get();
    source.OpenOrFail(*engine);
    const std::vector<engine::IndexRecord*> listed = ListedRecords(*engine);
    std::vector<engine::IndexRecord*> chosen;
    for (size_t position : ParsePositions(*positionsText, listed.size())) chosen.push_back(listed[position]);

    if (engine->source.IsSourceFile(output)) throw ProbeError("the output " + output + " is the source itself");
    if (!engine->ExportIndexRecords(output, chosen.data(), int32_t(chosen.size())))
        throw ProbeError("the engine refuses the backup into " + output);
    const std::optional<platform::WindowMessage> end = WaitForCopyEnd(*engine, *messages);
    engine->StopEngine();
    if (!end) throw ProbeError("the copy ended without its end message");

    JsonWriter json;
    json.BeginObject();
    // The backup takes the next free name when a file is there already: the name it took, or null when none.
    const std::filesystem::path written = engine->source.BackupOutput();
    json.Key("output");
    if (written.empty()) json.Null();
    else json.String(written.string());
    json.Key("records");
    json.Number(uint64_t{chosen.size()});
    json.Key("progress");
    json.BeginArray();
    for (const engine::DateBytes& date : messages->Progress()) json.String(WallClockText(date));
    json.EndArray();
    json.Key("endResult");
    json.Number(int64_t{end->lParam});
    const bool complete = end->lParam == engine::kCopyEndComplete;
    json.Key("complete");
    json.Bool(complete);
    json.EndObject();
    PrintJson(json.Text());
    if (!complete) throw ProbeError("the backup into " + output + " is incomplete");
}

}  // namespace cardprobe
