#include "ui/TarnwickDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "net/LocalAddress.h"
#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/resources/Resources.h"
#include "platform/windows/QtText.h"
#include "platform/windows/SystemMenu.h"
#include "platform/windows/User.h"
#include "ui/AboutDlg.h"
#include "ui/Announcements.h"
#include "ui/Resource.h"

namespace {

// A screen reader speaks records at most this often, however quickly it says them: more would
// be more than a listener can take in.
constexpr int kRecordsPauseMs = 2000;

constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, until the host's is found
// A TCP port; 0 would ask for any free port, and only 16 bits reach the socket.
constexpr std::uint32_t kLowestPort = 1;
constexpr std::uint32_t kHighestPort = 65535;

// Disabling the button that has the focus would drop the focus onto whatever control comes next;
// it goes instead to the button that takes over, which also tells a screen reader's user what
// has changed.
void PassFocus(const QWidget* from, QWidget* to) {
    if (from && to && QApplication::focusWidget() == from) to->setFocus(Qt::OtherFocusReason);
}

}  // namespace

CTarnwickDlg::CTarnwickDlg()
    : Dialog(IDD_MAIN_DIALOG),
      m_icon(ResourceIcon(IDI_MAIN_ICON)),
      m_showNewestRead([this] { ShowNewestRead(); }),
      m_announceRecords([this] { AnnounceRecords(); }) {}

CTarnwickDlg::~CTarnwickDlg() = default;

void CTarnwickDlg::ExchangeData(DataExchange& exchange) {
    if (!m_ipAddress) return exchange.Fail(nullptr);
    exchange.Number(m_port, m_nPort);
    exchange.Text(m_received, m_strReceived.Value());
}

bool CTarnwickDlg::OnInitDialog() {
    m_ipAddress = Control<AddressEdit>(IDC_SERVER_ADDRESS);
    m_port = Control<QLineEdit>(IDC_PORT);
    m_received = Control<LargeTextView>(IDC_RECEIVED_TEXT);
    m_startButton = Control<QPushButton>(IDC_START_SERVER);
    m_stopButton = Control<QPushButton>(IDC_STOP_SERVER);
    if (m_startButton)
        QObject::connect(m_startButton, &QPushButton::clicked, Window(),
                         [this] { OnStartServer(); });
    if (m_stopButton)
        QObject::connect(m_stopButton, &QPushButton::clicked, Window(), [this] { OnStopServer(); });
    Dialog::OnInitDialog();

    if (SystemMenu* sysMenu = GetSystemMenu()) {
        const QString strAboutMenu = ToQString(LoadText(IDS_ABOUT_MENU));
        if (!strAboutMenu.isEmpty()) {
            sysMenu->AppendSeparator();
            sysMenu->Append(IDM_ABOUT, strAboutMenu);
        }
    }

    Window()->setWindowIcon(m_icon);

    if (m_ipAddress) m_ipAddress->SetAddress(kLoopbackAddress);
    m_nPort = kDefaultPort;
    ShowData();
    DetectLocalAddress();
    return true;
}

void CTarnwickDlg::DetectLocalAddress() {
    ::DetectLocalAddress([this](std::uint32_t packedAddress) {
        if (m_ipAddress) m_ipAddress->SetAddress(packedAddress);
    });
}

void CTarnwickDlg::ShowReceived(const unsigned char* bytes, int count) {
    m_strReceived.Keep(bytes, static_cast<std::size_t>(count));
    m_showNewestRead.Request();
    if (QAccessible::isActive()) {
        m_recordsUnannounced.Count();
        m_announceRecords.Request();
    }
}

void CTarnwickDlg::ShowNewestRead() {
    ShowData();
    m_showNewestRead.Pause(kFrameMs);
}

void CTarnwickDlg::AnnounceRecords() {
    // Whatever the window said last is not cut off: the records wait, and more may come.
    if (const int speaking = m_announcer.MsUntilSpoken(); speaking > 0) {
        m_announceRecords.Pause(speaking, Qt::CoarseTimer);
        m_announceRecords.Request();
        return;
    }
    m_announcer.Say(RecordsAnnouncement(m_recordsUnannounced.Take(), ToU16View(*m_strReceived),
                                        m_strReceived.Look()));
    m_announceRecords.Pause(kRecordsPauseMs, Qt::CoarseTimer);
}

void CTarnwickDlg::AnnounceConnectionRequest() {
    // A read waiting for the frame to end would otherwise be shown behind the box.
    m_showNewestRead.Flush();
    m_announcer.CutOff();
    ShowAppMessageBox(IDS_CLIENT_REQUEST_CONNECTION);
}

void CTarnwickDlg::OnSysCommand(int command) {
    if ((command & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        Dialog::OnSysCommand(command);
    }
}

void CTarnwickDlg::OnStartServer() {
    if (!ReadData()) return;
    // Only 16 bits reach the socket, and 0 would listen on any free port: ask again rather than
    // listen somewhere the user did not ask for.
    if (m_nPort < kLowestPort || m_nPort > kHighestPort) {
        ShowAppMessageBox(IDS_PORT_OUT_OF_RANGE);
        if (m_port) {
            m_port->setFocus(Qt::OtherFocusReason);
            m_port->selectAll();
        }
        return;
    }

    std::uint8_t nField0 = 0, nField1 = 0, nField2 = 0, nField3 = 0;
    m_ipAddress->GetAddress(nField0, nField1, nField2, nField3);
    const QString strAddress =
        QStringLiteral("%1.%2.%3.%4").arg(nField0).arg(nField1).arg(nField2).arg(nField3);

    switch (m_serverSocket.StartServer(this, m_nPort, strAddress.toStdString())) {
        case StartOutcome::Listening:
            if (m_stopButton) m_stopButton->setEnabled(true);
            PassFocus(m_startButton, m_stopButton);
            if (m_startButton) m_startButton->setEnabled(false);
            // After the focus has moved: a screen reader stops reading one for the other, and
            // of the two this one says what happened.
            m_announcer.Say(ListeningAnnouncement(strAddress, m_nPort));
            break;
        case StartOutcome::SocketsFailed:
            ShowAppMessageBox(IDS_SOCKETS_FAILED);
            break;
        case StartOutcome::CreateFailed:
            ShowAppMessageBox(IDS_CREATE_FAILED);
            break;
        case StartOutcome::ListenFailed:
            ShowAppMessageBox(IDS_LISTEN_FAILED);
            break;
    }
}

void CTarnwickDlg::OnStopServer() {
    m_serverSocket.StopServer();
    if (m_startButton) m_startButton->setEnabled(true);
    PassFocus(m_stopButton, m_startButton);
    if (m_stopButton) m_stopButton->setEnabled(false);
    m_announcer.Say(StoppedAnnouncement());
}
