/*
 * Starts the program; the environment is prepared first because Qt reads those variables while the
 * QApplication is being constructed.
 */
#include <QApplication>

#include "app/main/qelo_player_app.h"
#include "platform/core/pulse_sound_output.h"
#include "platform/qt/web_engine_module.h"

int main(int argc, char* argv[]) {
    PrepareQtEnvironment();
    platform::UseWebEngineModuleViews();
    QApplication application(argc, argv);
    platform::InstallSoundDevice(platform::PulseSoundDevices());
    theApp.InitInstance();
    return 0;
}
