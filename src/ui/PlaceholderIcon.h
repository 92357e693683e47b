#pragma once
// A drawn stand-in for the program's icon (IDI_MAIN_ICON) until its pictures are in the resources.

#include <QIcon>

// The icon in the sizes it comes in.
QIcon LoadPlaceholderIcon();
