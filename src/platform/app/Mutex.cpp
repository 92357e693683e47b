#include "platform/app/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

namespace {

constexpr std::size_t kMaxNameBytes = 255;

std::string& DirectoryName() {
    static std::string name;
    return name;
}

// The directory of this user's named mutexes when the session offers no runtime directory;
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
std::string FileNameFor(const char16_t* name) {
    const std::string fileName = QString::fromUtf16(name).toStdString();
    if (fileName.empty() || fileName.size() > kMaxNameBytes || fileName == "." ||
        fileName == ".." || fileName.find_first_of("/\\") != std::string::npos)
        return {};
    return fileName;
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// A handle is the descriptor plus one, so that no handle is null.
HANDLE ToHandle(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

}  // namespace

void AfxSetMutexDirectoryName(const char16_t* name) {
    const std::string directory = name ? QString::fromUtf16(name).toStdString() : std::string();
    DirectoryName() = directory.find('/') == std::string::npos ? directory : std::string();
}

HANDLE CreateMutexW(void* security, BOOL /*initialOwner*/, const char16_t* name) {
    if (security || !name) return Fail(ERROR_INVALID_PARAMETER);
    const std::string fileName = FileNameFor(name);
    if (fileName.empty()) return Fail(ERROR_INVALID_NAME);

    const int directory = OpenRuntimeDirectory();
    if (directory < 0) return Fail(ERROR_ACCESS_DENIED);
    const int fd = openat(directory, fileName.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    const int openError = errno;
    close(directory);
    if (fd < 0) {
        const bool otherKind = openError == ELOOP || openError == EISDIR || openError == ENXIO;
        return Fail(otherKind ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return Fail(ERROR_INVALID_HANDLE);
    }

    // The lock belongs to the open file description, which is never closed: the system drops
    // it when the process ends, however it ends.
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        SetLastError(ERROR_SUCCESS);
    } else if (errno == EWOULDBLOCK) {
        SetLastError(ERROR_ALREADY_EXISTS);
    } else {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    return ToHandle(fd);
}
