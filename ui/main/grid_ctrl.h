// A one-row grid of coloured cells: the hour and minute grids of the record browser.
#pragma once

#include "platform/qt/window.h"

class CGridCtrl : public platform::Window {};
