#include "ui/TarnwickDlg.h"

#include "net/LocalAddress.h"
#include "net/ReceivedRecord.h"
#include "platform/base/MessageBox.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DataExchange.h"
#include "platform/windows/Menu.h"
#include "platform/windows/PaintDC.h"
#include "platform/windows/SystemMetrics.h"
#include "ui/AboutDlg.h"
#include "ui/Resource.h"

namespace {

constexpr DWORD kLoopbackAddress = 0x7F000001;  // 127.0.0.1, until the host's address is found
constexpr DWORD kInitialPort = 6802;
// A TCP port; 0 would ask for any free port, and only 16 bits reach the socket.
constexpr DWORD kLowestPort = 1;
constexpr DWORD kHighestPort = 65535;

// Disabling the button that has the focus would drop the focus onto whatever control comes next;
// it goes instead to the button that takes over, which also tells a screen reader's user what
// has changed.
void PassFocus(CWnd& dialog, int from, int to) {
    const CWnd* focus = CWnd::GetFocus();
    const CWnd* button = dialog.GetDlgItem(from);
    if (!focus || !button || focus->m_hWnd != button->m_hWnd) return;
    if (CWnd* target = dialog.GetDlgItem(to)) target->SetFocus();
}

}  // namespace

CTarnwickDlg::CTarnwickDlg() : CDialogEx(IDD_MAIN_DIALOG), m_hIcon(LoadIcon(IDI_MAIN_ICON)) {}

CTarnwickDlg::~CTarnwickDlg() = default;

const MessageMap* CTarnwickDlg::GetThisMessageMap() {
    static constexpr MessageMapEntry kEntries[] = {
        OnWmSysCommand<&CTarnwickDlg::OnSysCommand>(),
        OnWmPaint<&CTarnwickDlg::OnPaint>(),
        OnWmQueryDragIcon<&CTarnwickDlg::OnQueryDragIcon>(),
        OnBnClicked<&CTarnwickDlg::OnStopServer>(IDC_STOP_SERVER),
        OnBnClicked<&CTarnwickDlg::OnStartServer>(IDC_START_SERVER),
    };
    static constexpr MessageMap kMap{&CDialogEx::GetThisMessageMap, kEntries};
    return &kMap;
}

void CTarnwickDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SERVER_ADDRESS, m_ipAddress);
    DDX_Text(pDX, IDC_PORT, m_nPort);
    DDX_Text(pDX, IDC_RECEIVED_TEXT, m_strReceived);
}

BOOL CTarnwickDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        const CString strAboutMenu = AfxLoadString(IDS_ABOUT_MENU);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_ipAddress.Edit()->SetAddress(kLoopbackAddress);
    m_nPort = kInitialPort;
    UpdateData(FALSE);
    DetectLocalAddress();
    return TRUE;
}

void CTarnwickDlg::DetectLocalAddress() {
    ::DetectLocalAddress(
        [this](DWORD packedAddress) { m_ipAddress.Edit()->SetAddress(packedAddress); });
}

void CTarnwickDlg::ShowReceived(const unsigned char* bytes, int count) {
    m_strReceived = FormatReceivedRecord(bytes, static_cast<std::size_t>(count));
    UpdateData(FALSE);
}

void CTarnwickDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CTarnwickDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CTarnwickDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CTarnwickDlg::OnStartServer() {
    if (!UpdateData(TRUE)) return;
    // Only 16 bits reach the socket, and 0 would listen on any free port: ask again rather than
    // listen somewhere the user did not ask for.
    if (m_nPort < kLowestPort || m_nPort > kHighestPort) {
        AfxMessageBox(IDS_PORT_OUT_OF_RANGE, MB_OK);
        if (CWnd* port = GetDlgItem(IDC_PORT)) {
            port->SetFocus();
            port->SendMessage(EM_SETSEL, 0, -1);
        }
        return;
    }

    BYTE nField0 = 0, nField1 = 0, nField2 = 0, nField3 = 0;
    m_ipAddress.Edit()->GetAddress(nField0, nField1, nField2, nField3);
    CString strAddress;
    strAddress.Format(u"%d.%d.%d.%d", static_cast<int>(nField0), static_cast<int>(nField1),
                      static_cast<int>(nField2), static_cast<int>(nField3));

    switch (m_serverSocket.StartServer(this, m_nPort, strAddress)) {
        case StartOutcome::Listening:
            if (CWnd* stop = GetDlgItem(IDC_STOP_SERVER)) stop->EnableWindow(TRUE);
            PassFocus(*this, IDC_START_SERVER, IDC_STOP_SERVER);
            if (CWnd* start = GetDlgItem(IDC_START_SERVER)) start->EnableWindow(FALSE);
            break;
        case StartOutcome::SocketsFailed:
            AfxMessageBox(IDS_SOCKETS_FAILED, MB_OK);
            break;
        case StartOutcome::CreateFailed:
            AfxMessageBox(IDS_CREATE_FAILED, MB_OK);
            break;
        case StartOutcome::ListenFailed:
            AfxMessageBox(IDS_LISTEN_FAILED, MB_OK);
            break;
    }
}

void CTarnwickDlg::OnStopServer() {
    m_serverSocket.StopServer();
    if (CWnd* start = GetDlgItem(IDC_START_SERVER)) start->EnableWindow(TRUE);
    PassFocus(*this, IDC_STOP_SERVER, IDC_START_SERVER);
    if (CWnd* stop = GetDlgItem(IDC_STOP_SERVER)) stop->EnableWindow(FALSE);
}
