#pragma once
// Sizes of the window system's elements, in pixels.

#include "platform/base/WinUser.h"

// SM_CXICON, SM_CYICON: the standard icon size (32); 0 for metrics the layer does not know.
int GetSystemMetrics(int nIndex);
