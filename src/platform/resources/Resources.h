#pragma once
// Resources that need the toolkit to be used: the program's icons, found by number in the module
// handed to AfxSetResourceHandle.

#include "platform/base/ResourceModule.h"
#include "platform/base/WinUser.h"

// The icon `id`, loaded once and shared; nullptr when there is none.
HICON LoadIcon(UINT id);
