// The steps of the card format and restore tool behind the user's Yes, shared by the tool's workers and the
// command-line image tool: the space check, the card layout writer, and the format and restore runs. Each run
// stops at its first failure and says why.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "app/settings/config_dlg.h"
#include "ui/storage/core/card_disk.h"
#include "ui/storage/core/card_writers.h"

enum class CardJobStop {
    None,
    TooLowSpace,   // the card holds no layout and too few blocks for one
    DiskError,     // a write session was refused or a write failed: error is the error number
    FormatFailed,  // mkfs.fat did not make the volume
};

struct CardJobResult {
    CardJobStop stop = CardJobStop::None;
    int error = 0;
    bool Done() const { return stop == CardJobStop::None; }
};

// Whether the layout fits the disk: its header copies are valid, or the header a new layout would get counts
// more than 128 blocks. Read at the layout base of engine::LayoutIndex.
bool CardHasLayoutSpace(int diskNumber);
// The smallest disk CardHasLayoutSpace takes while it holds no layout yet.
uint64_t CardLayoutSpaceNeeded();

// The layout writer: with factor 0.899 or less the default setting files first (through settingsWriter, while
// the card's volume is still mounted), then, after a second's wait, the header renewed with a new format stamp
// (the old one + 5, or 10000 for a card without valid headers), the engine's geometry set from it, and the
// layout's regions written (WriteLayoutRegions). progress is 5 at the start and 0 after a stop.
CardJobResult WriteCardLayout(CardDisk& disk, int cardType, double factor, const CConfigDlg& settingsWriter,
                              std::atomic<int>& progress);

// The partition a format makes its volume in: the card image's when the image was written, else the one of the
// disk's table numbered partitionNumber, as long as it ends before the layout base + 96 MiB. nullopt refuses.
std::optional<FatPartition> CardFormatPartition(CardDisk& disk, int cardType, bool imageWritten, int partitionNumber);

// The format worker's steps: the volume formatted (labelled "VANTOR-SD"), then the layout (factor 0.9); progress 100
// at the end.
CardJobResult RunCardFormat(CardDisk& disk, int cardType, const FatPartition& volume, std::atomic<int>& progress);

// The restore worker's steps: the layout (factor 0.8, with the default setting files), the wipe, one partition over
// the whole disk and its volume formatted without a label; progress 100 at the end. A card too small for a layout
// is restored all the same, after tooLowSpace was called.
CardJobResult RunCardRestore(CardDisk& disk, int cardType, const CConfigDlg& settingsWriter,
                             const std::function<void()>& tooLowSpace, std::atomic<int>& progress);
