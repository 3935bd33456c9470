/*
 * Builds and parses AVI 1.0 files through stdio. The writer reserves the first 2048 bytes for
 * headers, appends chunks from end_ onwards and keeps the index in memory; Close puts the index
 * behind the last chunk and then fills in the sizes. Because the header area has a fixed length,
 * it can be rebuilt and rewritten without moving the media data. The reader does its parsing in
 * Open: the header list gives the streams, the 'movi' list gives the position of their chunks, and
 * later reads work from those tables without consulting 'idx1'. Streams are numbered by the order
 * of their 'strl' lists, and the first two characters of a chunk ID carry that number.
 */
#include "engine/export/avi_riff.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "engine/card/byte_order.h"
#include "platform/core/new_file.h"

namespace engine::avi {
namespace {

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kJunk = FourCC("JUNK");
constexpr uint32_t kMainHeaderBytes = 56;
constexpr uint32_t kStreamHeaderBytes = 56;
// Lists may nest inside 'movi' (the usual 'rec ' groups). The limit bounds the recursion of
// ParseMovi; lists nested deeper are stepped over.
constexpr int kMaxMoviDepth = 4;

// Byte buffer in which RIFF chunks are assembled before they go to the file in one write. Begin
// and End must pair up, inner chunks closed before outer ones.
class LittleEndian {
public:
    void U16(uint32_t value) { Bytes(value, 2); }
    void U32(uint32_t value) { Bytes(value, 4); }
    void Raw(const std::vector<uint8_t>& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    // Starts a chunk or list; End fills in its size.
    size_t Begin(uint32_t id) {
        U32(id);
        U32(0);
        // The position behind the size field is returned, so End counts the payload only: 56 bytes
        // of 'avih' data give a size of 56, not 64.
        return data_.size();
    }
    void End(size_t begin) {
        uint32_t size = uint32_t(data_.size() - begin);
        std::memcpy(&data_[begin - 4], &size, 4);  // the build host is little-endian, as the format is
    }
    size_t size() const { return data_.size(); }
    std::vector<uint8_t>& data() { return data_; }

private:
    void Bytes(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) data_.push_back(uint8_t(value >> (8 * i)));
    }
    std::vector<uint8_t> data_;
};

// The order and width of the fields are the file format: 56 bytes, matching the offsets in
// LoadStreamHeader. Change both together.
void PutStreamHeader(LittleEndian& out, const StreamHeader& h) {
    out.U32(h.type);
    out.U32(h.handler);
    out.U32(h.flags);
    out.U16(h.priority);
    out.U16(h.language);
    out.U32(h.initialFrames);
    out.U32(h.scale);
    out.U32(h.rate);
    out.U32(h.start);
    out.U32(h.length);
    out.U32(h.suggestedBufferSize);
    out.U32(uint32_t(h.quality));
    out.U32(h.sampleSize);
    for (int16_t edge : h.frame) out.U16(uint16_t(edge));
}

StreamHeader LoadStreamHeader(const uint8_t* p) {
    StreamHeader h;
    h.type = LoadLe32(p);
    h.handler = LoadLe32(p + 4);
    h.flags = LoadLe32(p + 8);
    h.priority = LoadLe16(p + 12);
    h.language = LoadLe16(p + 14);
    h.initialFrames = LoadLe32(p + 16);
    h.scale = LoadLe32(p + 20);
    h.rate = LoadLe32(p + 24);
    h.start = LoadLe32(p + 28);
    h.length = LoadLe32(p + 32);
    h.suggestedBufferSize = LoadLe32(p + 36);
    h.quality = int32_t(LoadLe32(p + 40));
    h.sampleSize = LoadLe32(p + 44);
    for (int i = 0; i < 4; ++i) h.frame[i] = int16_t(LoadLe16(p + 48 + 2 * i));
    return h;
}

// Stream 0 of video gives "00dc", stream 1 of audio gives "01wb". Types other than 'auds' get the
// "dc" suffix. The two digits are why AddStream and ParseStreamList limit the number of streams.
uint32_t ChunkIdFor(int stream, uint32_t type) {
    const char* suffix = type == FourCC("auds") ? "wb" : "dc";
    char id[5] = {char('0' + stream / 10), char('0' + stream % 10), suffix[0], suffix[1], 0};
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

// RIFF chunks start at even offsets: a 5-byte payload takes 6 bytes in the file, while its size
// field still says 5.
constexpr uint64_t Padded(uint64_t bytes) { return bytes + (bytes & 1); }

}  // namespace

// ---- Writer ----

Writer::~Writer() {
    // Closes the stream only. Without a call to Close the file has no index and its RIFF size
    // stays 0, which Reader::Open rejects.
    if (file_) std::fclose(file_);
}

bool Writer::Create(const std::filesystem::path& path) {
    if (file_) return false;
    file_ = platform::CreateNewFileStream(path, "w+b", path_);
    if (!file_) return false;
    // Must be set before the header area is written, since the 'movi' size is computed from it:
    // with no chunks it is 2060 - 2048 - 8 = 4, just the 'movi' fourcc.
    end_ = kMoviListOffset + 12;
    if (WriteHeaderArea()) return true;
    Discard();
    return false;
}

void Writer::Discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code error;
    std::filesystem::remove(path_, error);
}

int Writer::AddStream(const StreamHeader& header, std::vector<uint8_t> format) {
    if (!file_ || streams_.size() >= 99) return -1;
    int number = int(streams_.size());
    // The entry goes in first because BuildHeaderArea works from streams_. If the headers then
    // exceed the reserved area, the size test fails before anything is written and the entry is
    // taken out again.
    streams_.push_back({header, std::move(format), ChunkIdFor(number, header.type), 0, 0});
    if (BuildHeaderArea().size() != kMoviListOffset || !WriteHeaderArea()) {
        streams_.pop_back();
        return -1;
    }
    return number;
}

bool Writer::WriteChunk(int stream, const void* data, uint32_t bytes, bool keyFrame) {
    if (!file_ || stream < 0 || size_t(stream) >= streams_.size()) return false;
    // Room for the index, including the entry of this chunk, is reserved up front, so that Close
    // can still write it within the limit. A first chunk of 5 bytes ends at 2060 + 8 + 6 = 2074
    // and needs 8 + 16 = 24 index bytes, 2098 in all.
    uint64_t chunkEnd = end_ + 8 + Padded(bytes);
    uint64_t indexBytes = 8 + 16 * uint64_t(index_.size() + 1);
    if (chunkEnd + indexBytes > maxFileBytes_) return false;

    Stream& s = streams_[size_t(stream)];
    uint32_t header[2] = {s.chunkId, bytes};
    static const uint8_t kPad = 0;
    // Flushed, so that a chunk written is on the disk: a full disk fails the chunk it cannot take.
    if (!WriteAt(end_, header, 8) || (bytes && std::fwrite(data, 1, bytes, file_) != bytes) ||
        ((bytes & 1) && std::fwrite(&kPad, 1, 1, file_) != 1) || std::fflush(file_) != 0) {
        writeFailed_ = true;
        return false;
    }
    // Index offsets count from the 'movi' fourcc.
    index_.push_back({s.chunkId, keyFrame ? kIndexKeyFrame : 0, uint32_t(end_ - (kMoviListOffset + 8)), bytes});
    // Advances only after the whole chunk was written and flushed. After a failure the next chunk,
    // or the index, overwrites the partial data at the old end_.
    end_ = chunkEnd;
    s.dataBytes += bytes;
    s.chunks += 1;
    largestChunk_ = std::max(largestChunk_, bytes);
    return true;
}

// Each step runs even when an earlier one failed, with the failure kept in ok, so that as much of
// the file as possible is finished and the stream is closed in every case.
bool Writer::Close() {
    if (!file_) return false;
    LittleEndian idx;
    size_t begin = idx.Begin(FourCC("idx1"));
    for (const IndexEntry& e : index_) {
        idx.U32(e.chunkId);
        idx.U32(e.flags);
        idx.U32(e.offset);
        idx.U32(e.size);
    }
    idx.End(begin);
    bool ok = WriteAt(end_, idx.data().data(), idx.size());
    uint64_t fileEnd = end_ + idx.size();

    uint32_t moviList[3] = {kList, uint32_t(end_ - kMoviListOffset - 8), FourCC("movi")};
    uint32_t riff[2] = {kRiff, uint32_t(fileEnd - 8)};
    ok = WriteAt(kMoviListOffset, moviList, sizeof moviList) && ok;
    ok = WriteHeaderArea() && ok;
    // Has to come after WriteHeaderArea, which writes the RIFF size as 0 again.
    ok = WriteAt(0, riff, sizeof riff) && ok;
    // Drops what a failed chunk write may have left behind the index.
    ok = std::fflush(file_) == 0 && ftruncate(fileno(file_), off_t(fileEnd)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

// Returns exactly kMoviListOffset bytes when the streams fit, padded with a JUNK chunk; a
// different length tells the callers that they do not fit. Counts and lengths are taken from the
// chunks written so far, so the result is final only in Close.
std::vector<uint8_t> Writer::BuildHeaderArea() const {
    LittleEndian out;
    out.U32(kRiff);
    out.U32(0);  // set by Close
    out.U32(FourCC("AVI "));
    size_t hdrl = out.Begin(kList);
    out.U32(FourCC("hdrl"));

    const Stream* video = nullptr;
    for (const Stream& s : streams_)
        if (!video && s.header.type == FourCC("vids")) video = &s;
    // The RIFF header and the list header take 12 bytes each and the chunk header 8, which puts
    // the 'avih' data at byte 32. Anything inserted before it would move the fields found by fixed
    // offset.
    size_t avih = out.Begin(FourCC("avih"));
    // Scale 1 and rate 25 give 40000. The product is formed in 64 bits, as a scale above 4294
    // would overflow 32.
    uint32_t microSecPerFrame =
        video && video->header.rate ? uint32_t(1000000ull * video->header.scale / video->header.rate) : 0;
    out.U32(microSecPerFrame);
    out.U32(0);                       // max bytes per second
    out.U32(0);                       // padding granularity
    out.U32(kHasIndex | kIsInterleaved);
    out.U32(video ? video->chunks : 0);
    out.U32(0);                       // initial frames
    out.U32(uint32_t(streams_.size()));
    out.U32(largestChunk_);
    out.U32(video ? uint32_t(video->header.frame[2]) : 0);
    out.U32(video ? uint32_t(video->header.frame[3]) : 0);
    for (int i = 0; i < 4; ++i) out.U32(0);
    out.End(avih);

    for (const Stream& s : streams_) {
        size_t strl = out.Begin(kList);
        out.U32(FourCC("strl"));
        StreamHeader header = s.header;
        // Streams with a fixed sample size count samples, others count chunks: 16000 bytes of
        // 2-byte samples give a length of 8000, while 50 video frames give 50.
        header.length = header.sampleSize ? uint32_t(s.dataBytes / header.sampleSize) : s.chunks;
        header.suggestedBufferSize = largestChunk_;
        size_t strh = out.Begin(FourCC("strh"));
        PutStreamHeader(out, header);
        out.End(strh);
        size_t strf = out.Begin(FourCC("strf"));
        out.Raw(s.format);
        // This pad byte is counted in the size of 'strf', unlike the padding of 'movi' chunks: a
        // format of 19 bytes is stored with size 20.
        if (s.format.size() & 1) out.data().push_back(0);
        out.End(strf);
        out.End(strl);
    }
    out.End(hdrl);

    // The JUNK header itself needs 8 bytes, so the padding is added only when at least that much
    // is left.
    if (out.size() + 8 <= kMoviListOffset) {
        size_t junk = out.Begin(kJunk);
        out.data().resize(kMoviListOffset, 0);
        out.End(junk);
    }
    return out.data();
}

// Covers bytes 0 to 2059, the headers and the 'movi' list header, and so ends just before the
// first chunk. It moves the file position, which is why WriteChunk seeks to end_ each time.
bool Writer::WriteHeaderArea() {
    std::vector<uint8_t> area = BuildHeaderArea();
    if (area.size() != kMoviListOffset) return false;
    uint32_t moviList[3] = {kList, uint32_t(end_ - kMoviListOffset - 8), FourCC("movi")};
    return WriteAt(0, area.data(), area.size()) && WriteAt(kMoviListOffset, moviList, sizeof moviList);
}

bool Writer::WriteAt(uint64_t offset, const void* data, size_t bytes) {
    const bool written = fseeko(file_, off_t(offset), SEEK_SET) == 0 && std::fwrite(data, 1, bytes, file_) == bytes;
    if (!written) writeFailed_ = true;
    return written;
}

// ---- Reader ----

Reader::~Reader() {
    if (file_) std::fclose(file_);
}

// Serves one file per Reader, since file_ stays set once fopen has succeeded. The result depends
// on the header list alone; a file without 'movi' data opens with streams that have no chunks.
bool Reader::Open(const std::filesystem::path& path) {
    if (file_) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_ || fseeko(file_, 0, SEEK_END) != 0) return false;
    fileBytes_ = uint64_t(ftello(file_));
    uint8_t riff[12];
    if (!ReadAt(0, riff, 12) || LoadLe32(riff) != kRiff || LoadLe32(riff + 8) != FourCC("AVI ")) return false;
    // The smaller of the real and the stated length counts. With a RIFF size of 0 this is 8, the
    // loop does not run and Open returns false.
    uint64_t riffEnd = std::min<uint64_t>(fileBytes_, 8 + uint64_t(LoadLe32(riff + 4)));

    bool haveHeaders = false;
    for (uint64_t at = 12; at + 8 <= riffEnd;) {
        uint8_t chunk[12] = {};
        if (!ReadAt(at, chunk, std::min<uint64_t>(12, riffEnd - at))) break;
        uint64_t size = LoadLe32(chunk + 4);
        // Clamped rather than rejected, so that a 'movi' list cut off by the end of the file still
        // yields its complete chunks.
        uint64_t end = std::min(riffEnd, at + 8 + size);
        if (LoadLe32(chunk) == kList && at + 12 <= end) {
            uint32_t listType = LoadLe32(chunk + 8);
            // 'hdrl' has to come before 'movi': ParseMovi assigns chunks to streams already in
            // streams_ and drops the others.
            if (listType == FourCC("hdrl")) haveHeaders = ParseHeaderList(at + 12, end);
            if (listType == FourCC("movi")) ParseMovi(at + 12, end, 0);
        }
        at += 8 + Padded(size);
    }
    return haveHeaders;
}

bool Reader::ParseHeaderList(uint64_t begin, uint64_t end) {
    bool haveMain = false;
    for (uint64_t at = begin; at + 8 <= end;) {
        uint8_t chunk[12] = {};
        if (!ReadAt(at, chunk, std::min<uint64_t>(12, end - at))) return false;
        uint64_t size = LoadLe32(chunk + 4);
        if (at + 8 + size > end) return false;
        if (LoadLe32(chunk) == FourCC("avih") && size >= kMainHeaderBytes) {
            // Ten of the fourteen words are used, the last four being reserved. They are read
            // straight into integers, which relies on a little-endian host.
            uint32_t v[10];
            if (!ReadAt(at + 8, v, sizeof v)) return false;
            main_ = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
            haveMain = true;
        } else if (LoadLe32(chunk) == kList && size >= 4 && LoadLe32(chunk + 8) == FourCC("strl")) {
            if (!ParseStreamList(at + 12, at + 8 + size)) return false;
        }
        at += 8 + Padded(size);
    }
    return haveMain;
}

bool Reader::ParseStreamList(uint64_t begin, uint64_t end) {
    if (streams_.size() >= 99) return false;
    Stream stream;
    bool haveHeader = false;
    for (uint64_t at = begin; at + 8 <= end;) {
        uint8_t chunk[8];
        if (!ReadAt(at, chunk, 8)) return false;
        uint64_t size = LoadLe32(chunk + 4);
        if (at + 8 + size > end) return false;
        if (LoadLe32(chunk) == FourCC("strh") && size >= kStreamHeaderBytes) {
            uint8_t header[kStreamHeaderBytes];
            if (!ReadAt(at + 8, header, sizeof header)) return false;
            stream.info.header = LoadStreamHeader(header);
            haveHeader = true;
        } else if (LoadLe32(chunk) == FourCC("strf") && size <= 4096) {
            stream.info.format.resize(size);
            if (size && !ReadAt(at + 8, stream.info.format.data(), size)) return false;
        }
        at += 8 + Padded(size);
    }
    // Fails the whole header list instead of skipping the stream, because a gap would shift the
    // numbers of the streams after it.
    if (!haveHeader) return false;
    streams_.push_back(std::move(stream));
    return true;
}

// Records where each chunk lies without reading its payload. Only the two digits of the ID matter:
// "01wb" goes to stream 1, while IDs such as "JUNK" fail the digit test and are passed over.
void Reader::ParseMovi(uint64_t begin, uint64_t end, int depth) {
    for (uint64_t at = begin; at + 8 <= end;) {
        uint8_t chunk[12] = {};
        if (!ReadAt(at, chunk, std::min<uint64_t>(12, end - at))) return;
        uint32_t id = LoadLe32(chunk);
        uint64_t size = LoadLe32(chunk + 4);
        if (at + 8 + size > end) return;  // a chunk cut short ends the usable data
        if (id == kList) {
            if (depth < kMaxMoviDepth && size >= 4) ParseMovi(at + 12, at + 8 + size, depth + 1);
        } else {
            int tens = int(id & 0xFF) - '0', units = int((id >> 8) & 0xFF) - '0';
            if (tens >= 0 && tens <= 9 && units >= 0 && units <= 9 && size_t(tens * 10 + units) < streams_.size()) {
                Stream& s = streams_[size_t(tens * 10 + units)];
                // Chunks of 100, 50 and 30 bytes get the starts 0, 100 and 150; ReadBytes searches
                // these values, so they must stay in ascending order.
                uint64_t start = s.chunks.empty() ? 0 : s.startOf.back() + s.chunks.back().size;
                s.chunks.push_back({at + 8, uint32_t(size)});
                s.startOf.push_back(start);
            }
        }
        at += 8 + Padded(size);
    }
}

int Reader::FindStream(uint32_t type) const {
    for (size_t i = 0; i < streams_.size(); ++i)
        if (streams_[i].info.header.type == type) return int(i);
    return -1;
}

// On failure, a buffer too small included, bytes keeps the value passed in.
bool Reader::ReadChunk(int stream, uint32_t index, void* buffer, uint32_t& bytes) {
    if (!file_ || stream < 0 || size_t(stream) >= streams_.size()) return false;
    const Stream& s = streams_[size_t(stream)];
    if (index >= s.chunks.size() || s.chunks[index].size > bytes) return false;
    if (!ReadAt(s.chunks[index].offset, buffer, s.chunks[index].size)) return false;
    bytes = s.chunks[index].size;
    return true;
}

uint32_t Reader::ReadBytes(int stream, uint64_t position, void* buffer, uint32_t bytes) {
    if (!file_ || stream < 0 || size_t(stream) >= streams_.size()) return 0;
    const Stream& s = streams_[size_t(stream)];
    // Finds the first chunk that starts after position; the one before it holds the byte. With
    // starts 0, 100 and 150, position 120 selects chunk 1 and skips 20 bytes into it. The list
    // begins with 0, so begin() comes back only for a stream without chunks.
    auto next = std::upper_bound(s.startOf.begin(), s.startOf.end(), position);
    if (next == s.startOf.begin()) return 0;
    uint32_t done = 0;
    for (size_t i = size_t(next - s.startOf.begin()) - 1; i < s.chunks.size() && done < bytes; ++i) {
        uint64_t skip = position + done - s.startOf[i];
        // Passes over empty chunks, and ends with 0 bytes when position lies behind the last
        // chunk.
        if (skip >= s.chunks[i].size) continue;
        uint32_t take = uint32_t(std::min<uint64_t>(s.chunks[i].size - skip, bytes - done));
        if (!ReadAt(s.chunks[i].offset + skip, static_cast<uint8_t*>(buffer) + done, take)) break;
        done += take;
    }
    return done;
}

bool Reader::ReadAt(uint64_t offset, void* buffer, size_t bytes) {
    return offset + bytes <= fileBytes_ && fseeko(file_, off_t(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, bytes, file_) == bytes;
}

}  // namespace engine::avi
