#pragma once
// Named mutexes as markers between processes of one user: a name that one process holds is
// refused to every other process of that user until the holder has ended, however it ends.
// Other users can neither take nor block a name.

#include "platform/base/LastError.h"
#include "platform/base/WinTypes.h"

using HANDLE = void*;

// Names the program's own directory in /tmp that CreateMutexW falls back to when the session
// offers no runtime directory: /tmp/<name>-<uid>. Call it before the first CreateMutexW; a name
// that is empty or holds a slash leaves no fallback.
void AfxSetMutexDirectoryName(const char16_t* name);

// Creates the mutex `name`, or opens it when it already exists. The name is a file name in the
// user's private runtime directory: $XDG_RUNTIME_DIR when that is set to an absolute path,
// else the program's directory in /tmp (see AfxSetMutexDirectoryName), which is made private
// when missing. The directory must belong to the user and be writable by nobody else, or no
// mutex is made.
//
// Returns a handle, with GetLastError() ERROR_SUCCESS when the name was free (this process now
// holds it) or ERROR_ALREADY_EXISTS when another handle holds it. Returns nullptr, with
// ERROR_INVALID_NAME for a name that cannot be a file name, ERROR_INVALID_HANDLE when the name
// is taken by something that is not a mutex, ERROR_INVALID_PARAMETER for an unnamed mutex
// (not offered), or ERROR_ACCESS_DENIED when there is no usable directory.
//
// `security` must be nullptr. `initialOwner` changes nothing: a name is taken as long as any
// handle to it is open, and nothing waits on it. Handles are never closed; the system releases
// the name when the process ends, and processes that the holder starts do not inherit it.
HANDLE CreateMutexW(void* security, BOOL initialOwner, const char16_t* name);
