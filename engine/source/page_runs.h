// Where the reader reads its pages. Pages that are parsed one after another go back to back into one run buffer,
// each page's payload right behind the payload of the page before: the next page is read over the trailer of the
// last one, once that trailer was taken. A frame that runs on from one page into the next is then whole in memory,
// and queued frames can share the run instead of being copied. A run goes back to its pool once no one holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/frames/payload_pool.h"

namespace engine {

class PageRuns {
public:
    // Forgets the runs held and sizes the next ones for pages of this layout.
    void SetUp(uint32_t pageBytes, uint32_t payloadBytes);
    // Room for the next page (pageBytes). The same room until KeepPage; null without memory.
    uint8_t* NextPage();
    // The page at NextPage() was handed to the parser: it stays, and the next page goes behind its payload.
    void KeepPage();
    // A share in the run that holds `length` bytes at `bytes`; empty when they do not lie in one of the runs.
    PayloadBuffer Share(const uint8_t* bytes, size_t length) const;

private:
    static constexpr size_t kRunBytes = size_t{1} << 20;

    std::shared_ptr<PayloadPool> pool_ = PayloadPool::Create();
    // The parser may still gather a frame from the run before the current one, until it parsed the next page.
    std::shared_ptr<uint8_t> run_;
    std::shared_ptr<uint8_t> previous_;
    size_t capacity_ = 0;
    size_t pagesPerRun_ = 0;
    size_t slot_ = 0;
    uint32_t payloadBytes_ = 0;
};

}  // namespace engine
