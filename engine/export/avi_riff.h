// AVI 1.0 files of our own: a writer that passes compressed frames through into 'movi' chunks with an 'idx1'
// index, and a reader for files of the same kind. The header list is laid out the usual way (RIFF "AVI ", the
// 'hdrl' list first, then the first stream's 'strl'), so the main header's microseconds per frame sits at byte 32
// and the first stream header's rate at byte 132; the clip writer patches both after closing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace engine::avi {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

inline constexpr uint64_t kMicroSecPerFrameOffset = 32;
inline constexpr uint64_t kFirstStreamRateOffset = 132;
// The header area ends here; the 'movi' list follows. It leaves room for streams added after the first frames.
inline constexpr uint64_t kMoviListOffset = 2048;
// RIFF sizes are 32-bit: a file may not grow past this.
inline constexpr uint64_t kMaxFileBytes = UINT32_MAX;

// The 'strh' record (56 bytes in the file).
struct StreamHeader {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBufferSize = 0;
    int32_t quality = 0;
    uint32_t sampleSize = 0;
    int16_t frame[4] = {0, 0, 0, 0};
};

// The 'avih' record (56 bytes in the file).
struct MainHeader {
    uint32_t microSecPerFrame = 0;
    uint32_t maxBytesPerSec = 0;
    uint32_t paddingGranularity = 0;
    uint32_t flags = 0;
    uint32_t totalFrames = 0;
    uint32_t initialFrames = 0;
    uint32_t streams = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

inline constexpr uint32_t kHasIndex = 0x10;
inline constexpr uint32_t kIsInterleaved = 0x100;
inline constexpr uint32_t kIndexKeyFrame = 0x10;

// Writes one file. Streams may be added until Close; the header area is rewritten each time.
class Writer {
public:
    explicit Writer(uint64_t maxFileBytes = kMaxFileBytes) : maxFileBytes_(maxFileBytes) {}
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A new file at path, or at its next free name when a file is there (platform/core/new_file.h): an export
    // never replaces a file. A file whose headers cannot be written is removed again.
    bool Create(const std::filesystem::path& path);
    // The file created.
    const std::filesystem::path& path() const { return path_; }
    // The stream's number, or -1 when the header area is full or cannot be written.
    int AddStream(const StreamHeader& header, std::vector<uint8_t> format);
    // False, with nothing written, when the file would outgrow its 32-bit sizes or the write fails.
    bool WriteChunk(int stream, const void* data, uint32_t bytes, bool keyFrame);
    // Writes the index and the final headers and closes the file; false when any of it could not be written.
    bool Close();
    // Closes the file and removes it.
    void Discard();
    // A write to the file failed (a full disk, a lost drive); a chunk refused for the size limit is no failure.
    bool WriteFailed() const { return writeFailed_; }

private:
    struct Stream {
        StreamHeader header;
        std::vector<uint8_t> format;
        uint32_t chunkId = 0;
        uint64_t dataBytes = 0;
        uint32_t chunks = 0;
    };
    struct IndexEntry {
        uint32_t chunkId, flags, offset, size;
    };

    std::vector<uint8_t> BuildHeaderArea() const;
    bool WriteHeaderArea();
    bool WriteAt(uint64_t offset, const void* data, size_t bytes);

    uint64_t maxFileBytes_;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    bool writeFailed_ = false;
    std::vector<Stream> streams_;
    std::vector<IndexEntry> index_;
    uint64_t end_ = 0;  // end of the 'movi' data written so far
    uint32_t largestChunk_ = 0;
};

// Reads a file written by Writer or by another AVI 1.0 writer. Every size and offset is checked against the file.
class Reader {
public:
    struct StreamInfo {
        StreamHeader header;
        std::vector<uint8_t> format;
    };

    ~Reader();
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Open(const std::filesystem::path& path);
    const MainHeader& mainHeader() const { return main_; }
    // The first stream of the given type ('vids', 'auds'), or -1.
    int FindStream(uint32_t type) const;
    const StreamInfo& stream(int number) const { return streams_[size_t(number)].info; }
    uint32_t ChunkCount(int stream) const { return uint32_t(streams_[size_t(stream)].chunks.size()); }
    // Reads chunk `index` of the stream; bytes is the room on entry and the bytes read on return.
    bool ReadChunk(int stream, uint32_t index, void* buffer, uint32_t& bytes);
    // Reads up to `bytes` bytes of the stream's data taken as one byte sequence, from `position`; returns the
    // bytes read (0 at the end or on a read failure).
    uint32_t ReadBytes(int stream, uint64_t position, void* buffer, uint32_t bytes);

private:
    struct Chunk {
        uint64_t offset;
        uint32_t size;
    };
    struct Stream {
        StreamInfo info;
        std::vector<Chunk> chunks;
        std::vector<uint64_t> startOf;  // byte position of each chunk within the stream's data
    };

    bool ReadAt(uint64_t offset, void* buffer, size_t bytes);
    bool ParseHeaderList(uint64_t begin, uint64_t end);
    bool ParseStreamList(uint64_t begin, uint64_t end);
    void ParseMovi(uint64_t begin, uint64_t end, int depth);

    std::FILE* file_ = nullptr;
    uint64_t fileBytes_ = 0;
    MainHeader main_;
    std::vector<Stream> streams_;
};

}  // namespace engine::avi
