// Engines on synthetic sources for the reader tests: a card image registered as a disk, or a file source, and a
// consumer that takes what the reader queues the way the video and audio threads would.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/qlp_ctrl.h"
#include "platform/core/window_messages.h"
#include "tests/support/scoped_env.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/support/temp_folder.h"

namespace sourcetest {

// The disk number the tests register their card images under.
inline constexpr int kTestDisk = 7;

// A card written to an image registered as kTestDisk, and an engine that opened it, with TZ pinned.
class CardEngine {
public:
    explicit CardEngine(const synthetic::CardRequest& request, const std::string& zone = "Europe/Berlin",
                        engine::EngineOptions options = {});
    ~CardEngine();

    // OpenAndList on the card's layout; the first record or null.
    engine::IndexRecord* Open(const std::string& source);
    std::vector<engine::IndexRecord*> Listing();

    testsupport::ScopedEnv zone;
    testsupport::TempFolder folder;
    synthetic::SyntheticCard card;
    std::filesystem::path image;
    std::unique_ptr<synthetic::DiskImageRegistration> disk;
    platform::RecordingMessageTarget messages;
    std::unique_ptr<engine::CQlpCtrl> engine;
};

struct Taken {
    int32_t type = 0;
    int32_t channel = 0;
    uint32_t time = 0;
    uint32_t pageSeq = 0;
    double rate = 0.0;
    uint64_t timeUs = 0;
    bool preroll = false;
};

// Pops the video queues of both channels (and, when asked, channel 0's audio queue) until both channels have
// had their end-of-stream record, keeping the play times moving like the video threads do.
class QueueConsumer {
public:
    QueueConsumer(engine::CQlpCtrl& engine, bool takeAudio);
    ~QueueConsumer();

    // Waits for both end-of-stream records; false after the time-out.
    bool WaitForEnd(int timeoutMs);
    std::vector<Taken> Video(int channel);
    std::vector<Taken> Audio();
    // Forgets everything taken so far.
    void Forget();

private:
    void Run();

    engine::CQlpCtrl& engine_;
    const bool takeAudio_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Taken> video_[2];
    std::vector<Taken> audio_;
    int ends_ = 0;
    std::thread thread_;
};

// Starts the reader the way StartPlayback does, without the channels' video and audio threads, so that the test
// is the only consumer. audioThread: channel 0's audio thread counts as running (the reader queues sound only then).
bool StartReader(engine::CQlpCtrl& engine, engine::IndexRecord* record, int32_t startBlock, bool audioThread = true);

// Every record now in a queue, in order (the queue is emptied).
std::vector<Taken> DrainVideo(engine::CQlpCtrl& engine, int channel);

// Waits until `condition` holds, polling every millisecond; false once the time-out has passed, however long each
// look at the condition takes.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts of a recording's frames as the card holds them.
struct FrameCounts {
    int keyFrames[2] = {0, 0};
    int otherFrames[2] = {0, 0};
    int soundFrames[2] = {0, 0};
};
FrameCounts CountFrames(const synthetic::SyntheticCard& card);
int PageCount(const synthetic::SyntheticCard& card);

synthetic::RecordingRequest Recording(int64_t start, int seconds);

// Three closed recordings two minutes apart, two channels, sound on channel 0.
synthetic::CardRequest ThreeRecordings(synthetic::CardLayout layout = synthetic::CardLayout::Pages64K);

// Wall-clock second of a recording as the engine's local times see it.
int32_t LocalSeconds(int64_t wallClockSeconds);

}  // namespace sourcetest
