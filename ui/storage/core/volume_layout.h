// Which of the two card layouts a recorder card's FAT volume belongs to, told by the volume's size: the recorder
// makes a volume of about 80 MiB before layout 0 and of about 180 MiB before layout 1.
#pragma once

#include <cstdint>

// 0 for a volume of 71 to 84 MiB, 1 for 171 to 184 MiB (whole MiB); any other size keeps `previous`.
int LayoutIndexForVolume(uint64_t volumeBytes, int previous);
