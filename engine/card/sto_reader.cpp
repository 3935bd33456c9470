/*
 * Each header read ends in ReadOneHeader, which takes the card geometry from the sector, makes it
 * current for the process and the reader, and then either decodes the sector or builds a default
 * header from the disk's size. The functions given a disk number open the disk themselves, so what
 * links one call to the next is the current geometry and LayoutIndex. A read therefore has a
 * lasting effect even when it reports failure. Writing runs the other way: a header is turned into
 * card bytes, sealed with its checksum and stored at the caller's offset.
 */
#include "engine/card/sto_reader.h"

#include <algorithm>

namespace engine {

namespace {

// Blocks a default header leaves uncounted at the disk's end.
constexpr int64_t kDefaultHeaderSpareBlocks = 8;

// Both kinds end up with the same default format stamp; Stamped differs only in also carrying the
// present date.
enum class DefaultHeader { Plain, Stamped };

void MakeFallbackHeader(const CStoReader& reader, CardHeader& header, DefaultHeader kind) {
    if (kind == DefaultHeader::Stamped) MakeStampedHeader(reader, header, kDefaultFormatStamp);
    else MakeDefaultHeader(reader, header);
}

bool ReadOneHeader(CStoReader& reader, CardHeader& header, SectorBytes* rawCopy, uint64_t offset,
                   DefaultHeader kind) {
    SectorBytes sector{};
    bool read = reader.handle.IsOpen() && reader.handle.ReadAt(offset, sector.data(), sector.size());
    bool known = false;
    if (read) {
        // The geometry follows the sector even when its checksum then fails.
        CardGeometry geometry = CurrentCardGeometry();
        known = ApplyHeaderGeometry(geometry, LoadLe32(&sector[0]), LoadLe16(&sector[0x01A]), sector[0x016]);
        reader.geometry = geometry;
        SetCurrentCardGeometry(geometry);
    }
    // Copied before validation, so a caller can inspect a sector that is then rejected.
    if (rawCopy) *rawCopy = sector;
    // A matching checksum is not enough: a sector whose geometry was not recognised is refused
    // too.
    if (read && known && LoadLe32(&sector[0x1FC]) == SectorChecksum(sector)) {
        header = CardHeader::FromCardBytes(sector);
        return true;
    }
    // The block count is worked out with the geometry set above, so even a rejected sector can
    // influence the default header.
    MakeFallbackHeader(reader, header, kind);
    return false;
}

ValidHeaderCopies ReadHeaderCopies(int diskNumber, CardHeader& header, SectorBytes* rawCopy, CardGeometry* geometry,
                                   DefaultHeader kind) {
    CStoReader reader;
    if (!reader.handle.OpenDisk(diskNumber, platform::DiskAccess::ReadOnly)) return ValidHeaderCopies::None;
    // Taken once, so that both copies are looked up in the same layout even if LayoutIndex changes
    // between the reads.
    uint64_t base = LayoutBase(LayoutIndex);
    ValidHeaderCopies valid = ValidHeaderCopies::None;
    if (ReadOneHeader(reader, header, rawCopy, base + kPrimaryHeaderOffset, kind)) {
        valid = ValidHeaderCopies::Primary;
        // A failed backup read fills its target with a default header, so it needs a separate one
        // to keep the valid primary intact. The raw copy has no such protection: after this second
        // read it holds the backup sector, valid or not.
        CardHeader backup;
        if (ReadOneHeader(reader, backup, rawCopy, base + kBackupHeaderOffset, kind)) {
            valid = ValidHeaderCopies::Both;
            // Only inequality counts, not which stamp is larger: 5 against 7 and 7 against 5 both
            // select the backup.
            if (backup.formatStamp() != header.formatStamp()) header = backup;
        }
    }
    if (geometry) *geometry = reader.geometry;
    return valid;
}

}  // namespace

CStoReader::CStoReader() : geometry(CurrentCardGeometry()) {}

bool ReadCardHeader(CStoReader& reader, CardHeader& header, SectorBytes* rawCopy, uint64_t offset) {
    return ReadOneHeader(reader, header, rawCopy, offset, DefaultHeader::Plain);
}

bool ReadCardHeaderDated(CStoReader& reader, CardHeader& header, SectorBytes* rawCopy, uint64_t offset) {
    return ReadOneHeader(reader, header, rawCopy, offset, DefaultHeader::Stamped);
}

bool ReadCardHeaders(int diskNumber, CardHeader& header, SectorBytes* rawCopy, CardGeometry* geometry) {
    return ReadHeaderCopies(diskNumber, header, rawCopy, geometry, DefaultHeader::Plain) == ValidHeaderCopies::Both;
}

bool ReadCardHeadersDated(int diskNumber, CardHeader& header, SectorBytes* rawCopy, CardGeometry* geometry) {
    return ReadHeaderCopies(diskNumber, header, rawCopy, geometry, DefaultHeader::Stamped) == ValidHeaderCopies::Both;
}

ValidHeaderCopies ReadValidHeaderCopiesDated(int diskNumber, CardHeader& header) {
    return ReadHeaderCopies(diskNumber, header, nullptr, nullptr, DefaultHeader::Stamped);
}

bool IsLegacyCard(int diskNumber) {
    CardHeader header;
    // Preset because a disk that cannot be opened leaves it alone; the answer then describes the
    // current geometry.
    CardGeometry geometry = CurrentCardGeometry();
    ReadCardHeadersDated(diskNumber, header, nullptr, &geometry);
    return geometry.legacyPages == 1;
}

SectorBytes SealCardHeader(CardHeader& header) {
    SectorBytes card = header.ToCardBytes();
    uint32_t checksum = SectorChecksum(card);
    StoreLe32(&card[0x1FC], checksum);
    header.setChecksumWord(checksum);
    return card;
}

int WriteCardHeader(int diskNumber, CardHeader& header, uint64_t offset) {
    // Sealing comes before the disk is opened, so the header's checksum word changes even when 0
    // is returned.
    const SectorBytes card = SealCardHeader(header);
    platform::RawDisk disk;
    if (!disk.OpenDisk(diskNumber, platform::DiskAccess::ReadWrite)) return 0;
    return disk.WriteAt(offset, card.data(), card.size()) ? 1 : 0;
}

void MakeDefaultHeader(const CStoReader& reader, CardHeader& header) {
    header.bytes.fill(0);
    header.setMagic(kHeaderMagic64K);
    header.setWord004(0x10000000);
    header.setFormatStamp(kDefaultFormatStamp);
    int64_t blockCount = 127;
    auto geometry = reader.handle.Geometry();
    uint64_t size = geometry ? geometry->Bytes() : 0;
    uint64_t blockBytes = BlockBytes(reader.geometry);
    // The size test keeps the unsigned subtraction below from wrapping, and the other keeps the
    // division from dividing by zero.
    if (size > kDataAreaOffset && blockBytes > 0) {
        // A disk barely above the data area start gets 0 blocks (not a wrapped 16-bit count), so callers see it
        // as too small; a disk beyond the 16-bit range gets the largest count.
        int64_t blocks = static_cast<int64_t>((size - kDataAreaOffset) / blockBytes) - kDefaultHeaderSpareBlocks;
        // Room for 108 blocks gives 100, while room for 5 gives -3 and is raised to 0; the signed
        // cast before the subtraction is what allows the negative value.
        blockCount = std::clamp<int64_t>(blocks, 0, UINT16_MAX);
    }
    header.setBlockCount(static_cast<uint16_t>(blockCount));
}

void MakeStampedHeader(const CStoReader& reader, CardHeader& header, uint32_t formatStamp) {
    // Must come first, as it clears the whole header, date included.
    MakeDefaultHeader(reader, header);
    header.setCreatedDate(LocalStandardDateNow());
    header.setFormatStamp(formatStamp);
}

uint64_t DefaultHeaderDiskBytes(uint32_t blocks, uint64_t blockBytes) {
    // Adds back the spare blocks that MakeDefaultHeader subtracts. Widening the count first keeps
    // the sum and product in 64 bits.
    const uint64_t bytes = kDataAreaOffset + (uint64_t(blocks) + kDefaultHeaderSpareBlocks) * blockBytes;
    // The header counts the disk's geometry, which has whole cylinders only.
    platform::DiskGeometry cylinder;
    cylinder.cylinders = 1;
    const uint64_t cylinderBytes = cylinder.Bytes();
    // Rounds up to whole cylinders: with a cylinder of 100 bytes, 250 becomes 300 and 200 stays
    // 200.
    return (bytes + cylinderBytes - 1) / cylinderBytes * cylinderBytes;
}

int WriteUserInfoSector(int diskNumber, const UserInfoTexts& texts) {
    UserInfoSector sector = UserInfoSector::Make(texts);
    platform::RawDisk disk;
    if (!disk.OpenDisk(diskNumber, platform::DiskAccess::ReadWrite)) return 0;
    uint64_t offset = LayoutBase(LayoutIndex) + kUserInfoOffset;
    return disk.WriteAt(offset, sector.bytes.data(), sector.bytes.size()) ? 1 : 0;
}

bool ReadUserInfoFlag(int diskNumber, uint32_t& writtenFlag) {
    platform::RawDisk disk;
    if (!disk.OpenDisk(diskNumber, platform::DiskAccess::ReadOnly)) return false;
    UserInfoSector sector;
    if (!disk.ReadAt(LayoutBase(LayoutIndex) + kUserInfoOffset, sector.bytes.data(), sector.bytes.size()))
        return false;
    // Another magic still returns true, so a caller must preset writtenFlag to recognise that
    // case.
    if (sector.magic() == kUserInfoMagic) writtenFlag = sector.writtenFlag();
    return true;
}

}  // namespace engine
