#pragma once
// Single-instance locks as markers between processes of one user: a name that one process holds
// is refused to every other process of that user until the holder has ended, however it ends.
// Other users can neither take nor block a name.

#include <string_view>

enum class LockResult {
    Taken,          // the name was free; this process holds it now
    HeldElsewhere,  // another process holds it
    InvalidName,    // the name cannot be a file name
    NotALock,       // something that is not a lock file has the name
    NoDirectory,    // there is no usable directory
};

// Names the program's own directory in /tmp that TakeSingleInstanceLock falls back to when the
// session offers no runtime directory: /tmp/<name>-<uid>. Call it before the first lock; a name
// that is empty or holds a slash leaves no fallback.
void SetLockDirectoryName(std::string_view name);

// Takes the lock `name` (UTF-8), a file name in the user's private runtime directory:
// $XDG_RUNTIME_DIR when that is set to an absolute path, else the program's directory in /tmp
// (see SetLockDirectoryName), which is made private when missing. The directory must belong to
// the user and be writable by nobody else, or no lock is taken. A lock taken is never given
// back: the system releases it when the process ends, and processes that the holder starts do
// not inherit it.
LockResult TakeSingleInstanceLock(std::string_view name);
