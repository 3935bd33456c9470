// TranslateText at the edge of the Qt code: the text to show for an English text, as a QString.
#pragma once

#include <QString>

#include "app/app_environment.h"

inline QString TranslateText(const char* english) {
    return QString::fromStdString(ProgramFolder.TranslateText(english));
}
