// Runs the local address detection against the real host as a user's machine has it: in a mount
// and host-name namespace of its own, with the host name given as the first argument and the
// hosts file text given as the second bind-mounted over /etc/hosts, and name look-ups limited to
// that file, so no query leaves the machine. The diagnostic line goes to standard output as the
// program writes it; standard error gets "field <dotted address>" or "field none". Where the
// namespace cannot be had (not root, no permission) it prints "skip <why>" and ends with 77.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "net/LocalAddress.h"

namespace {

constexpr int kSkipped = 77;

int Skip(const char* what) {
    std::fprintf(stderr, "skip %s: %s\n", what, std::strerror(errno));
    return kSkipped;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string hostName = argv[1];
    if (geteuid() != 0) {
        errno = EPERM;
        return Skip("a private mount of the hosts file needs root");
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) return Skip("unshare");
    // Nothing mounted from here on may reach the rest of the machine.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Skip("making the mounts private");

    const char* temporary = std::getenv("TMPDIR");
    std::string directory =
        std::string(temporary && *temporary ? temporary : P_tmpdir) + "/tarnwick-hosts-XXXXXX";
    if (!mkdtemp(directory.data())) return Skip("mkdtemp");
    const std::string hosts = directory + "/hosts";
    const std::string nsswitch = directory + "/nsswitch.conf";
    if (!WriteFile(hosts, argv[2]) || !WriteFile(nsswitch, "hosts: files\n"))
        return Skip("writing the files");
    // The name service switch is replaced too: a name missing from the file must not go on to
    // a name server.
    if (mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
        return Skip("bind-mounting /etc/nsswitch.conf");
    if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return Skip("bind-mounting /etc/hosts");
    if (sethostname(hostName.data(), hostName.size()) != 0) return Skip("sethostname");

    bool set = false;
    DetectLocalAddress([&set](std::uint32_t packed) {
        std::fprintf(stderr, "field %u.%u.%u.%u\n", unsigned{packed >> 24},
                     unsigned{(packed >> 16) & 0xFFu}, unsigned{(packed >> 8) & 0xFFu},
                     unsigned{packed & 0xFFu});
        set = true;
    });
    if (!set) std::fprintf(stderr, "field none\n");

    umount("/etc/hosts");
    umount("/etc/nsswitch.conf");
    std::remove(hosts.c_str());
    std::remove(nsswitch.c_str());
    rmdir(directory.c_str());
    return 0;
}
