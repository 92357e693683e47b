#include "platform/app/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kMaxNameBytes = 255;

std::string& DirectoryName() {
    static std::string name;
    return name;
}

// The directory of this user's locks when the session offers no runtime directory;
// empty when the program has named none.
std::string FallbackDirectory() {
    const std::string& name = DirectoryName();
    if (name.empty()) return {};
    return "/tmp/" + name + "-" + std::to_string(geteuid());
}

// Opens `path` as a directory, without following a symbolic link, when it belongs to this user
// and grants none of the `forbidden` permission bits. -1 otherwise.
int OpenOwnDirectory(const std::string& path, mode_t forbidden) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & forbidden) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Relative paths are not valid here and count as unset.
    if (runtime && runtime[0] == '/') return OpenOwnDirectory(runtime, S_IWGRP | S_IWOTH);
    const std::string fallback = FallbackDirectory();
    if (fallback.empty()) return -1;
    // Made private when missing; whatever is there already must prove to be ours and private.
    mkdir(fallback.c_str(), S_IRWXU);
    return OpenOwnDirectory(fallback, S_IRWXG | S_IRWXO);
}

// The name as a file name, or empty when it cannot be one.
std::string FileNameFor(std::string_view name) {
    const std::string fileName(name);
    if (fileName.empty() || fileName.size() > kMaxNameBytes || fileName == "." ||
        fileName == ".." || fileName.find_first_of("/\\") != std::string::npos)
        return {};
    return fileName;
}

}  // namespace

void SetLockDirectoryName(std::string_view name) {
    DirectoryName() = name.find('/') == std::string_view::npos ? std::string(name) : std::string();
}

LockResult TakeSingleInstanceLock(std::string_view name) {
    const std::string fileName = FileNameFor(name);
    if (fileName.empty()) return LockResult::InvalidName;

    const int directory = OpenRuntimeDirectory();
    if (directory < 0) return LockResult::NoDirectory;
    const int fd = openat(directory, fileName.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    const int openError = errno;
    close(directory);
    if (fd < 0) {
        const bool otherKind = openError == ELOOP || openError == EISDIR || openError == ENXIO;
        return otherKind ? LockResult::NotALock : LockResult::NoDirectory;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return LockResult::NotALock;
    }

    // The lock belongs to the open file description, which is never closed: the system drops
    // it when the process ends, however it ends.
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return LockResult::Taken;
    const int lockError = errno;
    close(fd);
    return lockError == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::NoDirectory;
}
