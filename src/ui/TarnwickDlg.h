#pragma once
// The main window: the server's address and port, Start and Stop, and the text of the last
// record the client sent. It owns the server (the listening socket with its client slot) and
// shows every read from the client.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "net/ReceivedView.h"
#include "net/ServerSocket.h"
#include "platform/controls/AddressEdit.h"
#include "platform/controls/LiveAnnouncer.h"
#include "platform/controls/PacedAction.h"
#include "platform/dialogs/Dialog.h"
#include "ui/ReceivedText.h"
#include "ui/UnannouncedRecords.h"

class LargeTextView;
class QLineEdit;
class QPushButton;

class CTarnwickDlg : public Dialog, public ReceivedView {
public:
    CTarnwickDlg();
    // Closes the client slot's connection, then the listening socket.
    ~CTarnwickDlg() override;

    // Shows the display text of one read in the received-text box, replacing the one before,
    // and refreshes the controls from the members (a port typed since the last exchange is lost).
    // Nobody can see more than the newest read of each frame, so a read that comes within a
    // frame of the last one shown goes to the box when that frame ends, unless a newer one has
    // taken its place; m_strReceived gives the newest read's text whenever it is looked at.
    void ShowReceived(const unsigned char* bytes, int count) override;
    // "Client Request Connection", in a box modal to the window, once the received-text box
    // shows the newest read.
    void AnnounceConnectionRequest() override;
    // Yes: a read that came before a connection request is shown before its box.
    bool ShowsWhatCameBeforeARequest() const override { return true; }
    // Puts the host's first IPv4 address into the address field, when there is one.
    void DetectLocalAddress();

    bool OnInitDialog() override;
    // The About item opens the About box; every other command is the window's own.
    void OnSysCommand(int command) override;
    // Start: reads the port field and starts listening on the address and port shown.
    void OnStartServer();
    // Stop: shuts the client's connection down and stops listening.
    void OnStopServer();

    CServerSocket m_serverSocket;
    QIcon m_icon;
    // The window's controls while it is open.
    QPointer<AddressEdit> m_ipAddress;
    std::uint32_t m_nPort = 0;
    ReceivedText m_strReceived;

protected:
    void ExchangeData(DataExchange& exchange) override;

private:
    void ShowNewestRead();
    void AnnounceRecords();

    // Shows m_strReceived at most once a frame.
    PacedAction m_showNewestRead;
    // What the window says to a screen reader; records at most once every kRecordsPauseMs and
    // only once the last utterance has been said, counted since the last time.
    LiveAnnouncer m_announcer;
    PacedAction m_announceRecords;
    UnannouncedRecords m_recordsUnannounced;

    QPointer<QLineEdit> m_port;
    QPointer<LargeTextView> m_received;
    QPointer<QPushButton> m_startButton;
    QPointer<QPushButton> m_stopButton;
};
