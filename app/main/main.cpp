#include <QApplication>

#include "app/main/qelo_player_app.h"

int main(int argc, char* argv[]) {
    PrepareQtEnvironment();
    QApplication application(argc, argv);
    theApp.InitInstance();
    return 0;
}
