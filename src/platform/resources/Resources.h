#pragma once
// Resources that need the toolkit to be used: the program's icons, found by number in the module
// handed to SetResourceModule.

#include <QIcon>

// The icon `id` in every size it comes in, loaded once; a null icon when there is none.
QIcon ResourceIcon(unsigned id);
