#include "platform/Resources.h"
#include "platform/WinMain.h"
#include "ui/Resources.h"

int main(int argc, char** argv) {
    AfxSetResourceHandle(&TarnwickResources());
    return AfxWinMain(argc, argv);
}
