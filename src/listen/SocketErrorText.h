#pragma once
// The system's own words for a socket error that the socket layer reports in Windows numbering.

#include <string>

// strerror's text for the POSIX error behind `socketError`, or "socket error N" for one that
// starting to listen cannot give.
std::string SocketErrorText(int socketError);
