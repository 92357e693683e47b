#pragma once
// The window that shows what the client slot reads.

class CReceivedView {
public:
    // Called once per read that returned bytes, with those bytes and their count (1 to 100000);
    // bytes[count] is a zero byte. Returns once the window shows the new text.
    virtual void ShowReceived(const unsigned char* bytes, int count) = 0;
    // The client ended the connection in the slot (or it failed) after its last read was
    // shown; the connection is closed when this returns. The window has nothing to show for it.
    virtual void ConnectionEnded() {}

protected:
    ~CReceivedView() = default;
};
