#pragma once
// The program's resources: its dialog templates, string table and icon.

#include "platform/base/ResourceModule.h"

// Hand it to the layer with SetResourceModule before the first dialog opens.
const ResourceModule& TarnwickResources();
