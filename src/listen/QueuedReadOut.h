#pragma once
// Reading what a connection has received at this moment, and no more, with no event running
// meanwhile: before a newcomer takes the client slot, the bytes that the client in it had sent
// are its own and are written as its own. A client that goes on sending cannot hold the
// newcomer up, and an ending signal or the deadline stops the reading.

class Ending;
class Socket;
class SlotReport;

enum class ReadOutEnd {
    // Everything queued was read, and the connection is still open.
    Open,
    // Everything was read and its client has ended it (or it failed): its end is due.
    Ended,
    // The program is ending, or an ending signal came: the rest was left.
    Stopped,
};

// Reads what `connection` has queued now into `report`, each read stamped with its time.
ReadOutEnd ReadOutQueued(Socket& connection, SlotReport& report, Ending& ending);

// Whether the connection `fd` has nothing left to read and its end (or a failure) is waiting.
bool HasEnded(int fd);
