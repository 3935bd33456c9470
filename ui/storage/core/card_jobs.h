// The steps of the card format and restore tool behind the user's Yes, shared by the tool's workers and the
// command-line image tool: the space check, the card layout writer, and the format and restore runs. Each run
// stops at its first failure and says why.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "app/settings/config_dlg.h"
#include "engine/card/card_geometry.h"
#include "ui/storage/core/card_disk.h"
#include "ui/storage/core/card_writers.h"

enum class CardJobStop {
    None,
    TooLowSpace,   // the layout does not fit the card
    DiskError,     // a write session was refused or a write failed: error is the error number
    FormatFailed,  // mkfs.fat did not make the volume
};

struct CardJobResult {
    CardJobStop stop = CardJobStop::None;
    int error = 0;
    bool Done() const { return stop == CardJobStop::None; }
};

// What a format or restore writes behind the card's volume, fixed from the disk's headers and size before its first
// write: the decision whether the layout fits and the writes then use the same header and geometry, whatever header
// is read meanwhile.
struct CardLayoutPlan {
    int cardType = 0;
    uint64_t diskBytes = 0;
    // The header the layout is written with: the old one stamped anew (its stamp + 5, or 10000 when only its primary
    // copy is valid), or, when the primary is damaged or counts no block, a new one sized from the disk alone. None
    // when that new one counts 128 blocks or fewer.
    std::optional<engine::CardHeader> header;
    // The geometry of that header, which its blocks, the zero-fill and the wipe are measured in.
    engine::CardGeometry geometry;
    // The smallest disk that holds the layout: up to the end of the header's last block and of the zero-fill. For a
    // disk without room for a layout, the smallest whose new header would count more than 128 blocks.
    uint64_t layoutBytes = 0;

    bool LayoutFits() const { return header && layoutBytes <= diskBytes; }
    // Where the restore wipe ends.
    uint64_t WipeBytes() const;
    bool WipeFits() const { return WipeBytes() <= diskBytes; }
};

// Reads the disk's headers at the layout base of engine::LayoutIndex, judged from the initial geometry so that a card
// read before cannot size this one, and makes the plan's geometry the engine's current one. Neither a card read
// before nor a damaged header sector sizes a new header.
CardLayoutPlan PlanCardLayout(CardDisk& disk, int cardType);

// The partition a format makes its volume in: the card image's when the image was written, else the one of the
// disk's table numbered partitionNumber, as long as it ends before the layout base + 96 MiB. nullopt refuses.
std::optional<FatPartition> CardFormatPartition(CardDisk& disk, int cardType, bool imageWritten, int partitionNumber);

// The format worker's steps: the volume formatted (labelled "VANTOR-SD"), then the layout (factor 0.9); progress 100
// at the end. A plan whose layout does not fit stops with TooLowSpace before anything is written.
CardJobResult RunCardFormat(CardDisk& disk, const CardLayoutPlan& plan, const FatPartition& volume,
                            std::atomic<int>& progress);

// The restore worker's steps: the layout (factor 0.8, with the default setting files), the wipe, one partition over
// the whole disk and its volume formatted without a label; progress 100 at the end. A card whose layout does not
// fit is restored all the same, without it, after tooLowSpace was called; one the wipe does not fit stops with
// TooLowSpace before anything is written.
CardJobResult RunCardRestore(CardDisk& disk, const CardLayoutPlan& plan, const CConfigDlg& settingsWriter,
                             const std::function<void()>& tooLowSpace, std::atomic<int>& progress);
