/*
 * Fills the map's fix from GPS text through one of two engine parsers, picked by the caller's flag
 * rather than by looking at the text; only a parser result of 1 counts as success.
 */
#include "ui/main/route_fix.h"

#include "app/app_environment.h"
#include "engine/gps/gps_sentences.h"

bool ReadRouteFix(std::string_view gpsText, bool carInfo, RouteFix& fix) {
    if (!carInfo)
        return engine::ParseRmcForMap(gpsText, &fix.latitude, &fix.longitude, &fix.speedKnots, &fix.heading) == 1;
    const engine::TextTranslator translate = [](const std::string& english) {
        return ProgramFolder.TranslateText(english);
    };
    return engine::ParseCarInfoSentence(gpsText, fix.carText, fix.latitude, fix.longitude, &fix.speedKnots,
                                        &fix.heading, &fix.tenthValue, &fix.ninthValue, fix.timeText, fix.flags,
                                        translate) == 1;
}
