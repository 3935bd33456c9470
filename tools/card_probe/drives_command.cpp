// drives [--root DIR] [--force]: the two drive lists of the source dialog and the facts of every disk behind them.
#include "platform/core/drives.h"
#include "platform/core/program_folder.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/json_writer.h"

namespace cardprobe {
namespace {

// Writes one complete array value, so the caller must have written its key first. An empty list
// gives [].
void WriteEntries(JsonWriter& json, const std::vector<platform::DriveEntry>& entries) {
    json.BeginArray();
    for (const platform::DriveEntry& entry : entries) {
        json.BeginObject();
        json.Key("root");
        json.String(entry.rootText);
        json.Key("disk");
        json.String(entry.diskName);
        json.Key("diskNumber");
        json.Number(entry.diskNumber);
        json.Key("label");
        json.String(entry.label);
        json.EndObject();
    }
    json.EndArray();
}

void WriteVolume(JsonWriter& json, const platform::DriveVolume& volume) {
    json.BeginObject();
    json.Key("device");
    json.String(volume.deviceName);
    json.Key("mountPoint");
    json.String(volume.mountPoint);
    json.Key("sizeBytes");
    json.Number(volume.sizeBytes);
    json.Key("label");
    json.String(volume.label);
    json.EndObject();
}

// Writes one element of the "disks" array, with the volumes nested inside. Each Key() must be
// followed by exactly one value and each Begin by its End, since JsonWriter places commas by that
// nesting.
void WriteDisk(JsonWriter& json, const platform::DiskInfo& disk) {
    json.BeginObject();
    json.Key("name");
    json.String(disk.name);
    json.Key("diskNumber");
    // The key is written even without a number, so a reader can tell a missing number (null) from
    // disk 0.
    if (disk.diskNumber) json.Number(*disk.diskNumber);
    else json.Null();
    json.Key("removable");
    json.Bool(disk.removable);
    json.Key("usb");
    json.Bool(disk.usb);
    json.Key("sizeBytes");
    json.Number(disk.sizeBytes);
    json.Key("partitionCount");
    json.Number(disk.partitionCount);
    json.Key("holdsSystem");
    json.Bool(disk.holdsSystem);
    json.Key("volumes");
    json.BeginArray();
    for (const platform::DriveVolume& volume : disk.volumes) WriteVolume(json, volume);
    json.EndArray();
    json.EndObject();
}

}  // namespace

void DrivesCommand(const CommandLine& line) {
    line.Expect(0, {"root", "force"});
    const platform::DriveTree tree{line.Option("root").value_or("/"), platform::ExecutableFolder()};
    // The disks are read once, and both the drive lists and the "disks" array come from this
    // result, so they describe the same moment.
    const std::vector<platform::DiskInfo> disks = platform::ReadDisks(tree);
    // --force affects only the two lists; the "disks" array below shows every disk read, with or
    // without it.
    const platform::DriveLists lists = platform::ListDrives(disks, line.Flag("force"));

    JsonWriter json;
    json.BeginObject();
    json.Key("removable");
    WriteEntries(json, lists.removable);
    json.Key("local");
    WriteEntries(json, lists.local);
    json.Key("disks");
    json.BeginArray();
    for (const platform::DiskInfo& disk : disks) WriteDisk(json, disk);
    json.EndArray();
    json.EndObject();
    // Printed only when the text is complete, so an exception on the way leaves no partial JSON.
    PrintJson(json.Text());
}

}  // namespace cardprobe
