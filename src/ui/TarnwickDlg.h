#pragma once
// The main window: the server's address and port, Start and Stop, and the text of the last
// record the client sent. It owns the server (the listening socket with its client slot) and
// shows every read from the client.

#include "net/ReceivedView.h"
#include "net/ServerSocket.h"
#include "platform/base/CString.h"
#include "platform/controls/IPAddressCtrl.h"
#include "platform/dialogs/DialogEx.h"

class CTarnwickDlg : public CDialogEx, public CReceivedView {
public:
    CTarnwickDlg();
    // Closes the client slot's connection, then the listening socket.
    ~CTarnwickDlg() override;

    // Shows the display text of one read in the received-text box, replacing the one before,
    // and refreshes the controls from the members (a port typed since the last exchange is lost).
    void ShowReceived(const unsigned char* bytes, int count) override;
    // Puts the host's first IPv4 address into the address field, when there is one.
    void DetectLocalAddress();

    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
    static const MessageMap* GetThisMessageMap();

    CServerSocket m_serverSocket;
    HICON m_hIcon;
    CIPAddressCtrl m_ipAddress;
    DWORD m_nPort = 0;
    CString m_strReceived;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnStartServer();
    void OnStopServer();
};
