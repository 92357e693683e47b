#pragma once
// Start-up of the socket layer for the calling thread.

#include "platform/base/WinTypes.h"

// Starts the socket library once per process (version 1.1, through the host seam) and sets up
// the calling thread's table through which socket notifications reach their objects. Returns
// FALSE with the last socket error set when the library does not start; the next call tries
// again. `wsaData` is accepted for the calling convention; the layer fills no start-up record.
BOOL AfxSocketInit(void* wsaData = nullptr);
