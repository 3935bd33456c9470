// The ".sd" raw backup output: opened when a copy run starts, completed with the index records and the header
// sector when it ends.
#include <filesystem>
#include <system_error>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/source/source_box_ctx.h"

namespace engine {
namespace {

DateBytes NewFormatField(const DateBytes& date) {
    DateBytes field{};
    StoreLe32(field.data(), NewFormatFromDateBytes(date));
    return field;
}

}  // namespace

bool CSourceBoxCtx::OpenCopyOutput() {
    const std::filesystem::path output(owner->recordingPath);
    if (!copyWriter_.OpenFile(output, platform::DiskAccess::ReadWriteCreate)) return false;
    // Records of an older file at the same name must not come back with the new backup.
    std::error_code error;
    std::filesystem::resize_file(output, 0, error);
    if (error) {
        copyWriter_.Close();
        return false;
    }
    copyPosition_ = kBackupDataOffset;
    copiedRecords_ = 0;
    return true;
}

std::vector<uint8_t> CSourceBoxCtx::BackupRecordBytes(const IndexRecord& record) const {
    if (geometry.legacyPages == 1) {
        const SectorBytes bytes = record.ToCardBytes();
        return {bytes.begin(), bytes.end()};
    }
    IndexRecord fresh;
    fresh.setMagic(record.magic());
    fresh.setBlockSeq(record.blockSeq());
    for (size_t e = 0; e < kIndexEventSlots; ++e) fresh.setEvent(e, record.event(e));
    fresh.setFirstPage(record.firstPage());
    fresh.setStartDate(NewFormatField(record.startDate()));
    std::copy(record.bytes.begin() + 0x0D2, record.bytes.begin() + 0x0D8, fresh.bytes.begin() + 0x0D2);
    fresh.setLastPage(record.lastPage());
    fresh.setEndDate(NewFormatField(record.endDate()));
    fresh.setValue0E4(record.value0E4());
    fresh.setDeviceCode(record.deviceCode());
    fresh.setWord0EE(record.word0EE());
    std::copy(record.bytes.begin() + 0x0F2, record.bytes.begin() + 0x132, fresh.bytes.begin() + 0x0F2);
    fresh.setValue1F0(record.value1F0());
    fresh.setFormatStamp(record.formatStamp());
    SectorBytes bytes = fresh.ToCardBytes();
    StoreLe32(&bytes[0x1FC], SectorChecksum(bytes));
    return {bytes.begin(), bytes.end()};
}

void CSourceBoxCtx::FinishCopy() {
    if (copyWriter_.IsOpen()) {
        // Only the records whose blocks the copy reached are indexed, so the file never lists missing data.
        const size_t indexed = std::min({copiedRecords_, copyList.size(), size_t(kBackupIndexRecords)});
        for (size_t i = 0; i < indexed; ++i) {
            const std::vector<uint8_t> bytes = BackupRecordBytes(*copyList[i]);
            if (!copyWriter_.WriteAt(i * kSectorBytes, bytes.data(), bytes.size())) break;
        }
        const SectorBytes& headerBytes = IsDriveSource() ? header.bytes : headerSector;
        copyWriter_.WriteAt(kBackupHeaderSectorOffset, headerBytes.data(), headerBytes.size());
        copyWriter_.Close();
    }
    owner->recordingOpen.store(0);
    for (auto& recorder : owner->recorders) recorder->CloseClip();
    owner->recordingActive.store(0);
    curBlock = 0;
    curRecord = nullptr;
    copyList.clear();
    rangeStart = 0;
    rangeEnd = 0;
    copiedRecords_ = 0;
}

}  // namespace engine
