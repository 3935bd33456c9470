// Messages the engine threads post to the window that receives the engine's messages (wParam: the engine).
#pragma once

#include <cstdint>

namespace engine {

// Playback: a page trailer was copied into the telemetry (video threads). Copy runs: progress (lParam 0).
inline constexpr uint32_t WM_ENGINE_TELEMETRY = 0x5F4;
// The picture size of the channel in lParam changed (video threads).
inline constexpr uint32_t WM_ENGINE_VIDEO_SIZE = 0x49A;
// Playback: the channel in lParam reached the end of the list. Copy runs: the run ended (lParam below).
inline constexpr uint32_t WM_ENGINE_STREAM_END = 0x49B;

// lParam of WM_ENGINE_STREAM_END at the end of a copy run.
inline constexpr intptr_t kCopyEndComplete = -1;
// The backup is incomplete: pages could not be read or written, a recording handed in was not copied, or the
// file could not be completed.
inline constexpr intptr_t kCopyEndFailed = -2;

}  // namespace engine
