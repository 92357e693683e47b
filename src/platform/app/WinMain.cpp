#include "platform/app/WinMain.h"

#include <QApplication>

#include "platform/app/WinApp.h"

int AfxWinMain(int argc, char** argv) {
    char noName[] = "";
    char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : noName, nullptr};
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, toolkitArgv);
    // The program ends when InitInstance returns, never because its last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    AfxWinInit(argc, argv);
    app->InitInstance();
    return app->ExitInstance();
}
