"""The records a client under test sends: two UTF-16LE texts, the first in a 40-byte field, the
second from byte 40, each ended by a NUL code unit."""


def record(first, second):
    """The first text cut to 19 code units so that its NUL fits the field, then the second."""
    field = first.encode("utf-16-le")[:38].ljust(40, b"\0")
    return field + second.encode("utf-16-le") + b"\0\0"
