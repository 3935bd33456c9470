// trips SOURCE: the rows of the source dialog's recording list for the source, with no event filter and no time
// zone.
#include "engine/card/card_geometry.h"
#include "engine/control/qlp_ctrl.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"
#include "ui/storage/core/trip_entry.h"

namespace cardprobe {
namespace {

// Expects the texts to be filled in already: FormatTripEntry and the size text come first.
void WriteTrip(JsonWriter& json, const TripEntry& trip) {
    json.BeginObject();
    json.Key("id");
    json.String(trip.indexText);
    json.Key("recordTime");
    json.String(trip.startText);
    json.Key("eventType");
    json.String(trip.eventText);
    json.Key("timeEnd");
    json.String(trip.endText);
    json.Key("duration");
    json.String(trip.durationText);
    json.Key("size");
    json.String(trip.sizeText);
    json.Key("eventCode");
    json.Number(trip.eventCode);
    json.Key("records");
    json.Number(trip.recordCount);
    json.EndObject();
}

}  // namespace

void TripsCommand(const CommandLine& line) {
    line.Expect(1, {});
    const ProbeSource source(line.positional[0]);
    auto engine = std::make_unique<engine::CQlpCtrl>();
    source.OpenOrFail(*engine);
    // Not a member of this engine but shared state, so it is read only after the source has been
    // opened.
    const bool eventsOnlyCard = engine::HeaderModeFlag.load() != 0;

    JsonWriter json;
    json.BeginObject();
    json.Key("trips");
    json.BeginArray();
    RecordListEntry scratch;
    int rows = 0;
    for (engine::IndexRecord* record = engine->source.OpenIndex(); record != nullptr;) {
        TripEntry trip = BuildTripEntry(*engine, record, scratch, 0, {});
        // Moves on before the filter below; otherwise its continue would meet the same record
        // forever. The next record comes from the trip because one row can cover several records.
        record = trip.nextRecord;
        if (!TripIsListed(trip, 0, eventsOnlyCard)) continue;
        // Only listed rows are counted: if the second of three trips is dropped, the others get 0
        // and 1. The index is set before the texts are formatted.
        trip.index = rows++;
        FormatTripEntry(trip);
        // Needs the block size from the source's geometry, which FormatTripEntry is not given.
        trip.sizeText = TripSizeText(trip.recordCount, engine::BlockBytes(engine->source.geometry));
        WriteTrip(json, trip);
    }
    json.EndArray();
    json.EndObject();
    PrintJson(json.Text());
}

}  // namespace cardprobe
