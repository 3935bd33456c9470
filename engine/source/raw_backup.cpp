// The ".sd" raw backup output: opened when a copy run starts, completed with the index records and the header
// sector when it ends.
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/source/source_box_ctx.h"
#include "platform/core/new_file.h"

namespace engine {
namespace {

DateBytes NewFormatField(const DateBytes& date) {
    DateBytes field{};
    StoreLe32(field.data(), NewFormatFromDateBytes(date));
    return field;
}

}  // namespace

bool CSourceBoxCtx::OpenCopyOutput() {
    // The backup grows under a name of its own and takes its real name only when it is finished, so that nobody
    // takes a half-written file for a backup; neither name ever replaces a file that is there.
    copyTarget_ = owner->recordingPath;
    std::filesystem::path partial = copyTarget_;
    partial += ".partial";
    if (!copyWriter_.CreateFile(partial, copyPartial_)) return false;
    copyPosition_ = kBackupDataOffset;
    copiedRecords_.assign(copyList.size(), false);
    SetBackupOutput({});
    // The header and the room for the index are written first, so that a disk filling up during the copy still
    // has them.
    const std::vector<uint8_t> index(std::min(copyList.size(), size_t(kBackupIndexRecords)) * kSectorBytes, 0);
    const SectorBytes& headerBytes = IsDriveSource() ? header.bytes : headerSector;
    if (copyWriter_.WriteAt(0, index.data(), index.size()) &&
        copyWriter_.WriteAt(kBackupHeaderSectorOffset, headerBytes.data(), headerBytes.size()))
        return true;
    DiscardCopyOutput();
    return false;
}

void CSourceBoxCtx::DiscardCopyOutput() {
    copyWriter_.Close();
    std::error_code error;
    std::filesystem::remove(copyPartial_, error);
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

bool CSourceBoxCtx::CompleteCopyOutput() {
    // Only the records whose pages were copied are indexed, so the file never lists a recording it does not hold;
    // the slot of one that was not copied stays empty, so every other record keeps the block of its slot.
    size_t indexed = 0;
    for (size_t i = 0; i < copyList.size() && i < size_t(kBackupIndexRecords); ++i) {
        if (!copiedRecords_[i]) continue;
        const std::vector<uint8_t> bytes = BackupRecordBytes(*copyList[i]);
        if (!copyWriter_.WriteAt(i * kSectorBytes, bytes.data(), bytes.size())) return false;
        ++indexed;
    }
    if (indexed == 0 || !copyWriter_.Flush()) return false;
    copyWriter_.Close();
    const std::optional<std::filesystem::path> published = platform::PublishNewFile(copyPartial_, copyTarget_);
    if (!published) return false;
    SetBackupOutput(*published);
    return indexed == copyList.size();
}

bool CSourceBoxCtx::FinishCopy() {
    bool complete = true;
    if (copyWriter_.IsOpen()) {
        complete = CompleteCopyOutput();
        // Nothing copied, or the index could not be written: what is there is no backup.
        if (copyWriter_.IsOpen()) DiscardCopyOutput();
    }
    owner->recordingOpen.store(0);
    for (auto& recorder : owner->recorders) {
        recorder->CloseClip();
        // A clip that could not be written makes the export incomplete.
        if (recorder->TakeWriteFailure()) complete = false;
    }
    owner->recordingActive.store(0);
    curBlock = 0;
    curRecord = nullptr;
    copyList.clear();
    copiedRecords_.clear();
    rangeStart = 0;
    rangeEnd = 0;
    return complete;
}

std::filesystem::path CSourceBoxCtx::BackupOutput() const {
    std::lock_guard guard(outputLock_);
    return backupOutput_;
}

void CSourceBoxCtx::SetBackupOutput(const std::filesystem::path& path) {
    std::lock_guard guard(outputLock_);
    backupOutput_ = path;
}

}  // namespace engine
