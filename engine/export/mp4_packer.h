// MP4 clip files of exports, written ftyp, mdat, moov: media data goes straight to the file as it comes, and the
// moov with the sample tables is built once when the clip closes. Up to 32 files may be open at once; both
// channels' clip writers share the tables. Log lines go to standard output and begin "PACK_MP4".
#pragma once

#include "engine/export/mp4_boxes.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace engine {

inline constexpr int kMp4MaxFiles = 32;
inline constexpr int kMp4MaxTracks = 32;
inline constexpr const char* kMp4PackerVersion = "20220415";

// Results of the sample functions.
inline constexpr int kMp4BadTrackIndex = -1;
inline constexpr int kMp4FreeTrack = -2;
inline constexpr int kMp4BadSample = -3;
inline constexpr int kMp4TracksFull = -4;
inline constexpr int kMp4UnknownFile = -5;
inline constexpr int kMp4WriteFailed = -6;

// The open file, or null when no slot or track is free, the parameters cannot be stored or the path cannot be
// created or written (a file it created is then removed). created, when given, receives the file's path: the next
// free name when a file is at path.
std::FILE* Mp4PackerOpen(const std::string& path, const Mp4OpenParams& params,
                         std::filesystem::path* created = nullptr);

// Appends one video frame given with 4-byte start codes; the frame is converted in place to 4-byte lengths
// (a key frame unit by unit up to its picture, any other frame as one unit). duration is in the timescale.
int Mp4PackerWriteVideo(std::FILE* file, uint8_t* data, int length, uint32_t duration, bool keyFrame);

// Appends the ADTS frames of data, one sample per frame, without their headers. Bytes that do not form a whole
// ADTS frame end the walk and are dropped.
int Mp4PackerWriteAudio(std::FILE* file, const uint8_t* data, int length);

// Writes the moov, prints the closing line, frees the track and the slot and closes the file. False when the
// moov could not be written or the file not closed cleanly.
bool Mp4PackerClose(std::FILE* file);

}  // namespace engine
