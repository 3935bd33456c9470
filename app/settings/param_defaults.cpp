/*
 * Supplies the fallback value for a numbered parameter when the configuration does not name one.
 * BuildTable makes the map once, on the first lookup, and the two getters search it by number and
 * hand back the caller's own value when nothing fits. The numbers are a contract with the callers,
 * which pass them as literals or as a base plus a car type.
 */
#include "app/settings/param_defaults.h"

#include "app/settings/key_database.h"

namespace {

ParamValue Integer(int value) { return ParamValue{ParamValue::kInteger, value, {}}; }
ParamValue Text(std::string value) { return ParamValue{ParamValue::kText, 0, std::move(value)}; }

// The car-type blocks are three consecutive numbers each, so base plus type must land in the right
// block: X default 9 plus type 1 is entry 10, which is 102.
std::map<int, ParamValue> BuildTable() {
    std::map<int, ParamValue> table = {
        {1, Integer(0)},       // VideoQuality
        {2, Integer(25)},      // FrameRate01
        {3, Integer(25)},      // FrameRate02
        {4, Integer(0)},       // SpeedUint
        {5, Integer(1)},       // AudioRecord
        {6, Integer(0)},       // UseLocalDst
        {7, Integer(1)},       // GSensorEnable
        {8, Integer(0)},       // GSensorMode
        {9, Integer(77)},  {10, Integer(102)}, {11, Integer(128)},  // X defaults of car types 0..2
        {12, Integer(77)}, {13, Integer(77)},  {14, Integer(77)},   // Y defaults
        {15, Integer(384)}, {16, Integer(384)}, {17, Integer(384)},  // Z defaults
        {18, Integer(512)}, {19, Integer(512)}, {20, Integer(512)},  // X maxima
        {21, Integer(512)}, {22, Integer(512)}, {23, Integer(512)},  // Y maxima
        {24, Integer(512)}, {25, Integer(512)}, {26, Integer(512)},  // Z maxima
        {27, Integer(64)},  {28, Integer(64)},  {29, Integer(64)},   // X minima
        {30, Integer(64)},  {31, Integer(64)},  {32, Integer(64)},   // Y minima
        {33, Integer(320)}, {34, Integer(320)}, {35, Integer(320)},  // Z minima
        {36, Text("")},        // UserName01
        {37, Text("")},        // UserName02
        {38, Text("")},        // Password01
        {39, Text("")},        // Password02
        {40, Integer(28800)},  // TimeZoneSecDef: UTC+8
        {41, Integer(0)},      // CarInfoEnable
        {42, Text("")},        // CarInfo
        {43, Integer(0)},      // CarNotesEnable
        {44, Text("")},        // CarNotes
        {45, Text("")},        // PlaybackPassword
        {46, Integer(1)},      // PreOsdEnable
        {100, Text("SSID")},   // WifiSsid
        {101, Text(FactoryWifiPassword())},  // WifiPassword
        {102, Integer(1)},     // BackCameraEnable
    };
    return table;
}

}  // namespace

// The Wi-Fi password is looked up during this first build, so a later change in Config.ini does
// not reach the table.
const std::map<int, ParamValue>& ParamDefaultTable() {
    static const std::map<int, ParamValue> table = BuildTable();
    return table;
}

int ParamDefaultInt(int number, int previous) {
    const auto& table = ParamDefaultTable();
    const auto it = table.find(number);
    // An entry of the other kind counts as missing: number 100 is a text, so asking for it as an
    // integer gives previous, not 0.
    return it != table.end() && it->second.kind == ParamValue::kInteger ? it->second.integer : previous;
}

std::string ParamDefaultText(int number, const std::string& previous) {
    const auto& table = ParamDefaultTable();
    const auto it = table.find(number);
    return it != table.end() && it->second.kind == ParamValue::kText ? it->second.text : previous;
}
