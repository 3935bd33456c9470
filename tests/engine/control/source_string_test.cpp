/*
 * Checks how SourceSelection turns a source string into a kind and a host, and how a host becomes
 * a disk number. ParseSourceString reads sourcePath, then returns the kind and also stores it
 * beside the host. A string with "://" is judged by its scheme, any other by its extension.
 */
#include "engine/control/source_string.h"

#include <gtest/gtest.h>

#include "platform/core/raw_disk.h"

namespace {

using engine::SourceKind;

// A source string with the kind and the host it must give; the host is empty for plain files.
struct Classified {
    const char* source;
    SourceKind kind;
    const char* host;
};

// Schemes and extensions match in any case, and the host ends at the first colon or slash. An
// unknown scheme gives no source yet still fills the host. Because "://" is looked for anywhere,
// the last path counts as a scheme even though it ends in .sd.
TEST(SourceString, ClassifiesSchemesAndExtensions) {
    const Classified cases[] = {
        {"", engine::kSourceNone, ""},
        {"HTTP://Example.com:8080/live/x", engine::kSourceHttpStream, "Example.com"},
        {"udp://239.0.0.1:5000", engine::kSourceUdpStream, "239.0.0.1"},
        {"Stream://cam/path:with:colons", engine::kSourceStreamUrl, "cam"},
        {"mcast://group", engine::kSourceMulticast, "group"},
        {"rmtp://server/app", engine::kSourceRmtpStream, "server"},
        {"rtmp://server/app", engine::kSourceNone, "server"},
        {"MJPG://camera:81", engine::kSourceMjpgStream, "camera"},
        {"vtr2://3", engine::kSourceDisk, "3"},
        {"VTR2://0/", engine::kSourceDisk, "0"},
        {"/media/card/Clip.AVI", engine::kSourceAviFile, ""},
        {"clip.mjpg", engine::kSourceMjpgFile, ""},
        {"drive.rec", engine::kSourceRecFile, ""},
        {"/backups/2024-05-01.SD", engine::kSourceRawBackup, ""},
        {"stream.ts", engine::kSourceTsFile, ""},
        {"E:/card.idx", engine::kSourceCardIndex, ""},
        {"notes.txt", engine::kSourceUnknownFile, ""},
        {"sd", engine::kSourceUnknownFile, ""},
        {".sd", engine::kSourceRawBackup, ""},
        {"/home/odd://folder/file.sd", engine::kSourceNone, "folder"},
    };
    for (const Classified& c : cases) {
        engine::SourceSelection selection;
        // Filled beforehand to show that parsing a plain file path empties the host instead of
        // leaving the old one.
        selection.sourceHost = "left over";
        selection.sourcePath = c.source;
        EXPECT_EQ(selection.ParseSourceString(), c.kind) << c.source;
        EXPECT_EQ(selection.sourceKind, c.kind) << c.source;
        EXPECT_EQ(selection.sourceHost, c.host) << c.source;
    }
}

// The host must be digits to its end, so a sign, a blank or a trailing letter refuses it, as does
// a number too large to hold. Leading zeros are allowed, and a refused host is still stored as
// written.
TEST(SourceString, DiskSourceNeedsAWholeAddressableNumber) {
    // The limit itself is excluded: limit - 1 is the last disk accepted. Both strings are
    // computed, so the test follows the platform's value.
    const std::string lastDisk = std::to_string(platform::kDiskNumberLimit - 1);
    const std::string firstBeyond = std::to_string(platform::kDiskNumberLimit);
    const Classified cases[] = {
        {"vtr2://", engine::kSourceNone, ""},
        {"vtr2://3x", engine::kSourceNone, "3x"},
        {"vtr2://-1", engine::kSourceNone, "-1"},
        {"vtr2:// 3", engine::kSourceNone, " 3"},
        {"vtr2://99999999999999999999999", engine::kSourceNone, "99999999999999999999999"},
        {"vtr2://003", engine::kSourceDisk, "003"},
        {"vtr2://3:77", engine::kSourceDisk, "3"},
    };
    for (const Classified& c : cases) {
        engine::SourceSelection selection;
        selection.sourcePath = c.source;
        EXPECT_EQ(selection.ParseSourceString(), c.kind) << c.source;
        EXPECT_EQ(selection.sourceHost, c.host) << c.source;
    }
    engine::SourceSelection selection;
    selection.sourcePath = "vtr2://" + lastDisk;
    EXPECT_EQ(selection.ParseSourceString(), engine::kSourceDisk);
    selection.sourcePath = "vtr2://" + firstBeyond;
    EXPECT_EQ(selection.ParseSourceString(), engine::kSourceNone);

    EXPECT_EQ(engine::DiskNumberOfHost("003"), 3);
    EXPECT_EQ(engine::DiskNumberOfHost(lastDisk), platform::kDiskNumberLimit - 1);
    // The whole number counts: 12 is never disk 1.
    const bool twelveAddressable = 12 < platform::kDiskNumberLimit;
    EXPECT_EQ(engine::DiskNumberOfHost("12"), twelveAddressable ? std::optional<int>(12) : std::nullopt);
    selection.sourcePath = "vtr2://12";
    EXPECT_EQ(selection.ParseSourceString(), twelveAddressable ? engine::kSourceDisk : engine::kSourceNone);
    EXPECT_EQ(selection.sourceHost, "12");
    EXPECT_EQ(engine::DiskNumberOfHost(""), std::nullopt);
}

// Only the stored host is shortened; the kind is still recognised.
TEST(SourceString, LongHostIsCut) {
    engine::SourceSelection selection;
    selection.sourcePath = "http://" + std::string(400, 'h') + "/x";
    EXPECT_EQ(selection.ParseSourceString(), engine::kSourceHttpStream);
    EXPECT_EQ(selection.sourceHost, std::string(engine::kSourceHostMaxBytes, 'h'));
}

TEST(SourceString, OnlyDiskAndCardFileKindsAreReadable) {
    // Runs past both ends of the readable range, so 10 and 15 must be refused as well as -1.
    for (int32_t kind = -1; kind <= 16; ++kind) {
        EXPECT_EQ(engine::IsReadableSourceKind(kind), kind >= 11 && kind <= 14) << kind;
    }
}

}  // namespace
