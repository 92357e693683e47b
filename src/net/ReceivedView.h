#pragma once
// The front end that the listening socket and its client slot report to: the window, or the
// terminal of the program without one.

class ReceivedView {
public:
    // A client asks to connect, and the slot has just let go of the connection it held. Returns
    // once the front end has said so (the window: once the person has dismissed its box, while
    // the thread's events keep running); the request is accepted then.
    virtual void AnnounceConnectionRequest() = 0;
    // Called once per read that returned bytes, with those bytes and their count (1 to 100000);
    // bytes[count] is a zero byte. The bytes are the caller's again when it returns: the front
    // end keeps what it needs (the window shows the newest text when the frame ends).
    virtual void ShowReceived(const unsigned char* bytes, int count) = 0;
    // The client ended the connection in the slot (or it failed) after its last read was
    // shown; the connection is closed when this returns. The window has nothing to show for it.
    virtual void ConnectionEnded() {}
    // Whether what the slot's connection had received when a newer client asks for the slot is
    // read and shown before the request is announced, as it came first. Otherwise it is never
    // read through the slot, which lets the connection go.
    virtual bool ShowsWhatCameBeforeARequest() const { return false; }

protected:
    ~ReceivedView() = default;
};
