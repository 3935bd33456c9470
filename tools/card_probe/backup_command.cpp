// backup SOURCE OUT.sd --records i,j,...: a raw backup of listed recordings through the engine's copy run.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/window_messages.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"

namespace cardprobe {
namespace {

// How long the copy may stay finished without its end message before the run counts as lost.
constexpr auto kEndMessageGrace = std::chrono::seconds(10);
constexpr uint32_t kWaitStepMs = 100;

// The window of the copy's messages. Progress is posted by the reader thread itself, on the page it has just
// taken, so the page time is read from the reader's page header as the message comes.
class CopyMessages final : public platform::MessageTarget {
public:
    explicit CopyMessages(engine::CSourceBoxCtx& source) : source_(source) {}

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == engine::WM_ENGINE_TELEMETRY) {
            std::lock_guard guard(mutex_);
            progress_.push_back(source_.pageHeader.date());
        }
        recorded.Post(message, wParam, lParam);
    }

    std::vector<engine::DateBytes> Progress() {
        std::lock_guard guard(mutex_);
        return progress_;
    }

    platform::RecordingMessageTarget recorded;

private:
    engine::CSourceBoxCtx& source_;
    std::mutex mutex_;
    std::vector<engine::DateBytes> progress_;  // under mutex_
};

std::optional<platform::WindowMessage> WaitForCopyEnd(engine::CQlpCtrl& engine, CopyMessages& messages) {
    auto finishedAt = std::chrono::steady_clock::time_point::max();
    while (true) {
        if (auto end = messages.recorded.WaitFor(engine::WM_ENGINE_STREAM_END, kWaitStepMs)) return end;
        const auto now = std::chrono::steady_clock::now();
        if (engine.source.copyActive.load() != 0) continue;
        if (finishedAt == std::chrono::steady_clock::time_point::max()) finishedAt = now;
        if (now - finishedAt > kEndMessageGrace) return std::nullopt;
    }
}

}  // namespace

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
