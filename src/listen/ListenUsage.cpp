/*
 * Holds the help text as one constant string, with no logic of its own; it restates what the
 * option readers and the line writers do, so a change to an option's name or range, or to an
 * escape, has to be made here as well.
 */
#include "listen/ListenOptions.h"

// In a raw string the backslashes stand for themselves, so \n and \xNN reach the reader as typed,
// and line breaks are kept. The literal ends at the first closing parenthesis followed directly by
// a quote, so the text must not contain that pair. It starts without a blank line and ends with a
// line feed. The upper limit of --timeout is not mentioned in it; a user meets that in
// ReadTimeout's refusal.
const char kListenUsage[] = R"(Usage: tarnwick-listen [OPTION]...
Stand in for a TCP server while a client program is tested, without a window: listen on an
IPv4 address and port, take each client that connects into the one client slot, and write each
read from it as a line. Each read is a record of two UTF-16LE texts, the first in bytes 0-39 and
the second from byte 40, each ended by a NUL code unit; the line is first:second. Nothing is
ever sent to a client.

  --address ADDR     dotted IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for every
                     interface)
  --port PORT        port from 1 to 65535, or 0 for a free one (default 6802)
  --accept=ask|all   ask on standard error before taking each connection, reading the answer
                     (y, yes or an empty line takes it; n, no or the end of input refuses it)
                     from standard input, or take all at once; default: ask when standard input
                     is a terminal, all otherwise
  --json             write every event as one JSON object a line on standard output
  --count N          end with status 0 once N reads have been written
  --expect TEXT      end with status 0 at the first read whose text is TEXT
  --timeout SECONDS  end after SECONDS: with status 1 when --count or --expect has not been
                     met, else with 0
  -h, --help         show this help and end
  --version          show the version and end

Once listening, "listening on ADDR:PORT" (the real port) goes to standard error; with --json,
{"event":"listening","address":ADDR,"port":PORT} is the first line on standard output.
Plain output: one line a read on standard output, in UTF-8, with \\ for a backslash, \n \r \t,
\xNN for other controls and DEL, and \u{xxxx} for lone surrogates, U+0085, U+2028 and U+2029;
connection events go to standard error. JSON output: "read" objects with peer, bytes, first,
second, text (lone surrogates as U+FFFD), text_units (only with a lone surrogate: the text's
exact code units, four hex digits each), second_ended and after_end, and "request",
"accepted", "refused" and "closed" objects with peer.

A new connection takes the client slot; the one before stays open but is no longer read. A
refused connection is closed unread and the slot stays as it was.

Exit status: 0 when --count or --expect was met, or at the timeout or a closed standard output
when neither was given; 1 when they were not met by the timeout or before standard output
closed; 2 for a bad option; 3 when it cannot listen; 4 when standard output cannot be written
(a full disk, say; a reader that left is a closed standard output). SIGINT and SIGTERM end it
at once, by that signal.
)";
