#pragma once
// The program's icon (IDI_MAIN_ICON), in the sizes it is drawn in, from the resources compiled
// into the program.

#include <QIcon>

// The icon with one image for each of 16, 24, 32, 48 and 256 pixels.
QIcon LoadMainIcon();
