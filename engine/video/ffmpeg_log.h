// FFmpeg's own log. Left alone, the libraries print their notes to the terminal: the AAC encoder's statistics at
// the end of every export, a decoder's complaints. Every FFmpeg context of the engine is opened after
// RouteFfmpegLog, whose handler keeps only errors (the program expects none: its input is checked and its decoders
// start at key frames) and drops the rest.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Where kept lines go; each line ends in a newline.
using FfmpegLogSink = std::function<void(const std::string& line)>;

// Installs the handler, once per process; later calls do nothing.
void RouteFfmpegLog();

// Hands the kept lines to `sink` instead of the standard error; an empty sink gives them back to the standard
// error. For tests, which capture what FFmpeg said.
void SetFfmpegLogSink(FfmpegLogSink sink);

}  // namespace engine
