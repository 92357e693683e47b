#include "platform/app/WinMain.h"
#include "platform/resources/Resources.h"
#include "ui/Resources.h"

int main(int argc, char** argv) {
    AfxSetResourceHandle(&TarnwickResources());
    return AfxWinMain(argc, argv);
}
