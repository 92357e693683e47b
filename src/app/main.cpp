#include "platform/app/Application.h"
#include "platform/base/ResourceModule.h"
#include "ui/Resources.h"

int main(int argc, char** argv) {
    SetResourceModule(&TarnwickResources());
    return RunApplication(argc, argv);
}
