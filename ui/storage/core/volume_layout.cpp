/*
 * Matches a volume's size in whole MiB with two ranges; 84.9 MiB counts as 84.
 */
#include "ui/storage/core/volume_layout.h"

int LayoutIndexForVolume(uint64_t volumeBytes, int previous) {
    const uint64_t mebibytes = volumeBytes >> 20;
    if (mebibytes >= 71 && mebibytes <= 84) return 0;
    if (mebibytes >= 171 && mebibytes <= 184) return 1;
    return previous;
}
