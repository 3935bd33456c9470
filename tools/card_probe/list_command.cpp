// list SOURCE: the card header and the recordings as the index loader lists them.
#include <cstdio>

#include "engine/control/qlp_ctrl.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"

namespace cardprobe {
namespace {

// Padded to eight upper-case digits, so 0x1A2B reads "0x00001A2B": ten characters and the
// terminator, within the 16 of the buffer.
std::string HexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A card's header is kept in host order; a file's header sector as it lies in the file, in card order.
engine::CardHeader SourceHeader(const engine::CQlpCtrl& engine) {
    // Both file kinds must be converted from the sector bytes, or the fields of several bytes
    // would come out in card order. The other kinds return the header the engine already holds.
    // The choice rests on sourceKind, so the source has to be open before this is called.
    if (engine.sourceKind == engine::kSourceRawBackup || engine.sourceKind == engine::kSourceTsFile)
        return engine::CardHeader::FromCardBytes(engine.source.headerSector);
    return engine.source.header;
}

// Mixes two origins: the page sizes and counts come from the geometry the engine works with, the
// remaining fields from the header itself.
void WriteHeader(JsonWriter& json, const engine::CQlpCtrl& engine) {
    const engine::CardHeader header = SourceHeader(engine);
    const engine::CardGeometry& geometry = engine.source.geometry;
    json.BeginObject();
    json.Key("magic");
    json.String(HexWord(header.magic()));
    json.Key("pageBytes");
    json.Number(geometry.pageBytes);
    json.Key("payloadBytes");
    json.Number(geometry.payloadBytes);
    json.Key("pagesPerBlock");
    json.Number(geometry.pagesPerBlock);
    json.Key("legacyPages");
    json.Number(geometry.legacyPages);
    json.Key("blockCount");
    // The braces widen the field and refuse to compile should it ever become wider than 32 bits.
    json.Number(uint32_t{header.blockCount()});
    json.Key("formatStamp");
    json.Number(header.formatStamp());
    json.Key("modeFlag");
    json.Number(uint32_t{header.modeFlag()});
    json.EndObject();
}

void WriteRecord(JsonWriter& json, const engine::CQlpCtrl& engine, const engine::IndexRecord& record) {
    json.BeginObject();
    json.Key("slot");
    // The place in the source's index, worked out from the record's position. It is not the
    // element's place in the records array, which simply follows the walk.
    json.Number(IndexSlot(engine, record));
    json.Key("blockSeq");
    json.Number(record.blockSeq());
    json.Key("firstPage");
    json.Number(record.firstPage());
    json.Key("lastPage");
    json.Number(record.lastPage());
    json.Key("start");
    json.String(WallClockText(record.startDate()));
    json.Key("end");
    json.String(WallClockText(record.endDate()));
    json.Key("eventClass");
    json.Number(uint32_t{record.eventClass()});
    json.Key("eventCount");
    json.Number(uint32_t{record.eventCount()});
    json.Key("eventTypes");
    json.BeginArray();
    // The bound is usableEventCount, not the eventCount written above, so the array may be shorter
    // than that number. With no usable event it stays an empty array.
    for (size_t i = 0; i < record.usableEventCount(); ++i) json.Number(uint32_t{record.event(i).type});
    json.EndArray();
    json.Key("rebuilt");
    json.Number(uint32_t{record.rebuilt()});
    json.Key("pageFlag");
    json.Number(uint32_t{record.pageFlag()});
    json.EndObject();
}

}  // namespace

void ListCommand(const CommandLine& line) {
    line.Expect(1, {});
    const ProbeSource source(line.positional[0]);
    auto engine = std::make_unique<engine::CQlpCtrl>();
    // Throws before any JSON is built, and the text is handed over only once complete, so a
    // failing command leaves no half-written document.
    source.OpenOrFail(*engine);

    JsonWriter json;
    json.BeginObject();
    // A source that does not open fails the command; the key stays for those who read it.
    json.Key("opens");
    json.Bool(true);
    json.Key("sourceKind");
    json.Number(int32_t{engine->sourceKind});
    json.Key("header");
    WriteHeader(json, *engine);
    json.Key("records");
    json.BeginArray();
    // The pointers lead to records reached through the engine's source, so the engine has to stay
    // alive and open through this loop.
    for (const engine::IndexRecord* record : ListedRecords(*engine)) WriteRecord(json, *engine, *record);
    json.EndArray();
    json.EndObject();
    PrintJson(json.Text());
}

}  // namespace cardprobe
