#pragma once
// The program's resources: its dialog templates, string table and icon.

#include "platform/base/ResourceModule.h"

// Hand it to the layer with AfxSetResourceHandle before the first dialog opens.
const CResourceModule& TarnwickResources();
