/*
 * Works out the G-sensor defaults and limits of a car type from Config.ini, with the parameter
 * table supplying the fallbacks. Each lookup first turns the car type into a table index, which
 * picks both the configuration key and the parameter number.
 */
#include <algorithm>

#include "app/app_environment.h"
#include "app/settings/param_defaults.h"
#include "app/settings/settings_record.h"

int CarTypeOf(int stored) { return stored == kCarTypeBus || stored == kCarTypeTruck ? stored : kCarTypeCar; }

int CarTypeTableIndex(int carType) { return CarTypeOf(carType) - kCarTypeCar; }

// For the first car type, axis "X" and what "max" this gives "CarType0_X_max".
std::string CarTypeKey(int carType, const std::string& axis, const std::string& what) {
    return "CarType" + std::to_string(CarTypeTableIndex(carType)) + "_" + axis + "_" + what;
}

// Configured limits can narrow the default range but not widen it. With defaults 2 to 10, a
// configured 4 to 20 gives 4 to 10.
void GetCarTypeAxisLimits(int carType, const std::string& axis, int& maximum, int& minimum) {
    const int t = CarTypeTableIndex(carType);
    int maxNumber = -1;
    int minNumber = -1;
    if (axis == "X") maxNumber = kParamCarTypeXMax + t, minNumber = kParamCarTypeXMin + t;
    if (axis == "Y") maxNumber = kParamCarTypeYMax + t, minNumber = kParamCarTypeYMin + t;
    if (axis == "Z") maxNumber = kParamCarTypeZMax + t, minNumber = kParamCarTypeZMin + t;
    const int defaultMax = ParamDefaultInt(maxNumber, 0);
    const int defaultMin = ParamDefaultInt(minNumber, 0);
    int readMax = ReadConfigInt("Config", CarTypeKey(carType, axis, "max"), defaultMax);
    int readMin = ReadConfigInt("Config", CarTypeKey(carType, axis, "min"), defaultMin);
    // Limits entered the wrong way round are exchanged before they are compared with the defaults.
    if (readMax < readMin) std::swap(readMax, readMin);
    maximum = std::min(defaultMax, readMax);
    minimum = std::max(defaultMin, readMin);
}

void SettingsRecord::ApplyCarTypeDefaults(int carType) {
    const int t = CarTypeTableIndex(carType);
    const int x =
        ReadConfigInt("Config", CarTypeKey(carType, "X", "default"), ParamDefaultInt(kParamCarTypeXDefault + t));
    // Y's lookup is handed x and Z's is handed y, so the three reads must keep this order.
    const int y =
        ReadConfigInt("Config", CarTypeKey(carType, "Y", "default"), ParamDefaultInt(kParamCarTypeYDefault + t, x));
    const int z =
        ReadConfigInt("Config", CarTypeKey(carType, "Z", "default"), ParamDefaultInt(kParamCarTypeZDefault + t, y));
    gsensorXyz = {x, y, z};
    const char* axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) GetCarTypeAxisLimits(carType, axes[axis], gsensorMax[axis], gsensorMin[axis]);
}
