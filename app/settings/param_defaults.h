// Built-in defaults of the recorder settings that Config.ini section "Default" (and the car-type keys of section
// "Config") can override, by parameter number.
#pragma once

#include <map>
#include <string>

struct ParamValue {
    enum Kind : int { kInteger = 0, kText = 1 };
    int kind = kInteger;
    int integer = 0;   // when kind is kInteger
    std::string text;  // when kind is kText; at most 259 characters
};

// Numbers 1..46 and 100..102; built on first use and never changed afterwards.
const std::map<int, ParamValue>& ParamDefaultTable();

// The entry's integer when number has an integer entry, else previous.
int ParamDefaultInt(int number, int previous = 0);
// The entry's text when number has a text entry, else previous.
std::string ParamDefaultText(int number, const std::string& previous = "");

// Parameter numbers of the car-type G-sensor values (CarTypeTableIndex, 0..2, is added to each).
inline constexpr int kParamCarTypeXDefault = 9;
inline constexpr int kParamCarTypeYDefault = 12;
inline constexpr int kParamCarTypeZDefault = 15;
inline constexpr int kParamCarTypeXMax = 18;
inline constexpr int kParamCarTypeYMax = 21;
inline constexpr int kParamCarTypeZMax = 24;
inline constexpr int kParamCarTypeXMin = 27;
inline constexpr int kParamCarTypeYMin = 30;
inline constexpr int kParamCarTypeZMin = 33;
