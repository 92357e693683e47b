"""What the kernel's tables of TCP sockets (/proc/net/tcp, /proc/net/tcp6) say: which sockets a
process listens on, whether a loopback connection has been accepted, and how many bytes still
wait in a socket for its reader. Used by bench/a11y/desktop_flood.py and its client."""
import os
import socket

LISTEN = "0A"


def _address(field):
    """"0100007F:1A0A" (the address in 32-bit words of the machine's byte order, the port
    big-endian) as ("127.0.0.1", 6666)."""
    host, port = field.split(":")
    raw = bytes.fromhex(host)
    raw = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    family = socket.AF_INET if len(raw) == 4 else socket.AF_INET6
    return socket.inet_ntop(family, raw), int(port, 16)


def entries(table_path="/proc/net/tcp"):
    """Every TCP socket of one table: local and remote address, state, bytes queued to send and
    to read, inode (0 while a connection waits in its listener's queue, owned by no process)."""
    found = []
    with open(table_path, encoding="ascii") as table:
        next(table)
        for line in table:
            fields = line.split()
            send_queue, read_queue = (int(value, 16) for value in fields[4].split(":"))
            found.append({"local": _address(fields[1]), "remote": _address(fields[2]),
                          "state": fields[3], "send_queue": send_queue,
                          "read_queue": read_queue, "inode": int(fields[9])})
    return found


def connection(server_port, client_port):
    """The server's end of the loopback connection from client_port to server_port, or None."""
    for entry in entries():
        if entry["local"] == ("127.0.0.1", server_port) and \
                entry["remote"] == ("127.0.0.1", client_port):
            return entry
    return None


def socket_inodes(pid):
    """The inodes of the sockets process pid holds."""
    inodes = set()
    directory = "/proc/%d/fd" % pid
    for name in os.listdir(directory):
        try:
            target = os.readlink(os.path.join(directory, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(int(target[len("socket:["):-1]))
    return inodes


def listening(pid):
    """The addresses process pid listens on with TCP, IPv4 or IPv6, as (host, port)."""
    inodes = socket_inodes(pid)
    every = entries("/proc/net/tcp")
    if os.path.exists("/proc/net/tcp6"):
        every += entries("/proc/net/tcp6")
    return [entry["local"] for entry in every
            if entry["state"] == LISTEN and entry["inode"] in inodes]
