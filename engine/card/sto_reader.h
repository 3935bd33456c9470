// Raw sector access to a card: header copies, default headers and the user-info sector.
#pragma once

#include <cstdint>
#include <string>

#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"
#include "platform/core/raw_disk.h"

namespace engine {

// A raw disk or file reader. It keeps the geometry of the card whose header it read, so that header reads of
// other readers do not change its pages.
class CStoReader {
public:
    // A new reader takes the process-wide current geometry.
    CStoReader();
    virtual ~CStoReader() = default;

    std::string path;
    platform::RawDisk handle;
    CardGeometry geometry;
};

// Reads one header sector through an open reader at a byte offset. The header's geometry is applied to the
// reader (starting from the process-wide current geometry) and made current, whatever the checksum says. True
// when the sector is valid; the header is then in host order. Otherwise the header is the default header
// (ReadCardHeader) or the stamped header with stamp 10000 (ReadCardHeaderDated) of the reader's disk.
// rawCopy, when given, receives the sector as read (zeros when it could not be read).
bool ReadCardHeader(CStoReader& reader, CardHeader& header, SectorBytes* rawCopy, uint64_t offset);
bool ReadCardHeaderDated(CStoReader& reader, CardHeader& header, SectorBytes* rawCopy, uint64_t offset);

// Reads both header copies of a disk at the current LayoutIndex. True only when both are valid; when their
// stamps differ the backup wins. A bad primary leaves the default header and the backup unread; a bad backup
// leaves the valid primary. A disk that cannot be opened leaves header untouched and the geometry unchanged.
// geometry, when given, receives the geometry of the last sector read (the one made current).
bool ReadCardHeaders(int diskNumber, CardHeader& header, SectorBytes* rawCopy, CardGeometry* geometry = nullptr);
bool ReadCardHeadersDated(int diskNumber, CardHeader& header, SectorBytes* rawCopy,
                          CardGeometry* geometry = nullptr);

// Which header copies of a disk were valid. As the backup is read only behind a valid primary, None says nothing
// of the backup, and a disk that cannot be opened has None.
enum class ValidHeaderCopies { None, Primary, Both };
// ReadCardHeadersDated that tells a valid primary kept beside a bad backup from the default header.
ValidHeaderCopies ReadValidHeaderCopiesDated(int diskNumber, CardHeader& header);

// Reads a disk's headers for their geometry; true when it is a legacy (16-KiB page) geometry.
bool IsLegacyCard(int diskNumber);

// Writes a host-order header at a byte offset; 1 when the 512 bytes were written, else 0. Afterwards the header
// is in host order again and its checksum word holds the checksum of the sector as written.
int WriteCardHeader(int diskNumber, CardHeader& header, uint64_t offset);
// The card bytes of a host-order header with its checksum, which is also stored in the header's checksum word.
SectorBytes SealCardHeader(CardHeader& header);

// Default 'oooo' header whose block count comes from the size of the reader's disk and the reader's geometry
// (127 when the disk is not above 384 MiB or its size is unknown); stamp 10000, zero date.
void MakeDefaultHeader(const CStoReader& reader, CardHeader& header);
// The same with the present local standard date and the given stamp.
void MakeStampedHeader(const CStoReader& reader, CardHeader& header, uint32_t formatStamp);
// The smallest disk whose default header counts `blocks` blocks of blockBytes.
uint64_t DefaultHeaderDiskBytes(uint32_t blocks, uint64_t blockBytes);

// Writes the user-info sector at the current LayoutIndex; 1 when written, else 0.
int WriteUserInfoSector(int diskNumber, const UserInfoTexts& texts);
// Reads the user-info sector; stores its written flag when it begins with 'oooo' (else leaves writtenFlag).
// True when the sector was read.
bool ReadUserInfoFlag(int diskNumber, uint32_t& writtenFlag);

}  // namespace engine
