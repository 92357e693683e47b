#include <QApplication>

#include "platform/Resources.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

int main(int argc, char** argv) {
    // The toolkit gets the program's name only: no argument changes what the program does.
    char* toolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, toolkitArgv);
    AfxSetResourceHandle(&TarnwickResources());
    CTarnwickDlg dlg;
    dlg.DoModal();
    return 0;
}
