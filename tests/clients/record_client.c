/* A client under test written in C, as a developer of a client would write one from the README:
 * `record_client HOW HOST PORT` connects to HOST (a name or an address, on loopback) and PORT
 * and sends records the way HOW says, then exits. The correct ways send alice:hello and
 * bob:world; the others get something wrong, as clients do. */

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kFieldBytes = 40, kMostRecordBytes = 512 };

/* A record: the first text in its 40-byte field, then the second text and, unless told not
 * to, its NUL code unit; ASCII texts in UTF-16LE. Returns its length. */
static size_t MakeRecord(unsigned char* out, const char* first, const char* second, int ended) {
    size_t at = 0;
    memset(out, 0, kFieldBytes);
    for (const char* c = first; *c && at + 2 <= kFieldBytes; ++c, at += 2) out[at] = (unsigned char)*c;
    at = kFieldBytes;
    for (const char* c = second; *c; ++c, at += 2) {
        out[at] = (unsigned char)*c;
        out[at + 1] = 0;
    }
    if (ended) {
        out[at++] = 0;
        out[at++] = 0;
    }
    return at;
}

static int Connect(const char* host, const char* port) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = NULL;
    if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
    int fd = -1;
    for (struct addrinfo* each = found; each; each = each->ai_next) {
        fd = socket(each->ai_family, each->ai_socktype, each->ai_protocol);
        if (fd >= 0 && connect(fd, each->ai_addr, each->ai_addrlen) == 0) break;
        if (fd >= 0) close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

static int SendAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0) return -1;
        bytes += sent;
        count -= (size_t)sent;
    }
    return 0;
}

/* Sends each of `records` over one connection, `piece` bytes a write (0: all in one). */
static int SendOver(int fd, unsigned char* bytes, size_t count, size_t piece) {
    if (piece == 0) return SendAll(fd, bytes, count);
    for (size_t at = 0; at < count; at += piece)
        if (SendAll(fd, bytes + at, count - at < piece ? count - at : piece) != 0) return -1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: record_client HOW HOST PORT\n");
        return 2;
    }
    const char* how = argv[1];
    unsigned char bytes[4 * kMostRecordBytes];
    size_t count = 0;
    if (strcmp(how, "never-connects") == 0) return 0;
    if (strcmp(how, "reconnecting") == 0) {
        const char* texts[][2] = {{"alice", "hello"}, {"bob", "world"}};
        for (int i = 0; i < 2; ++i) {
            int fd = Connect(argv[2], argv[3]);
            if (fd < 0) return 1;
            count = MakeRecord(bytes, texts[i][0], texts[i][1], 1);
            if (SendAll(fd, bytes, count) != 0) return 1;
            close(fd);
        }
        return 0;
    }
    int fd = Connect(argv[2], argv[3]);
    if (fd < 0) {
        perror("record_client: connect");
        return 1;
    }
    count = MakeRecord(bytes, "alice", "hello", 1);
    if (strcmp(how, "wrong-order") == 0) count = MakeRecord(bytes, "bob", "world", 1);
    if (strcmp(how, "one-record") != 0) {
        const int wrongOrder = strcmp(how, "wrong-order") == 0;
        count += MakeRecord(bytes + count, wrongOrder ? "alice" : "bob",
                            strcmp(how, "wrong-text") == 0 ? "wrld"
                            : wrongOrder                   ? "hello"
                                                           : "world",
                            strcmp(how, "no-nul") != 0);
    }
    if (strcmp(how, "extra") == 0) count += MakeRecord(bytes + count, "carol", "!", 1);
    if (SendOver(fd, bytes, count, strcmp(how, "pieces") == 0 ? 8 : 0) != 0) return 1;
    if (strcmp(how, "exits-3") == 0) return 3;
    if (strcmp(how, "hangs") == 0) {
        printf("record_client: %ld hangs\n", (long)getpid());
        fflush(stdout);
        for (;;) pause();
    }
    if (strcmp(how, "staying") == 0) {
        /* The connection outlives the client: a process it leaves behind holds it open. */
        if (fork() == 0) {
            sleep(3);
            _exit(0);
        }
        return 0;
    }
    close(fd);
    return 0;
}
