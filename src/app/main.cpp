#include "platform/app/WinMain.h"
#include "platform/base/ResourceModule.h"
#include "ui/Resources.h"

int main(int argc, char** argv) {
    SetResourceModule(&TarnwickResources());
    return AfxWinMain(argc, argv);
}
