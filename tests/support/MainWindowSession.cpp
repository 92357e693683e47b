#include "support/MainWindowSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <memory>

#include "platform/resources/Resources.h"
#include "support/ModalDriver.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

MainWindowSession::MainWindowSession() {
    host.addresses = {FakeHost::Address(127, 0, 0, 1)};
    AfxSetResourceHandle(&TarnwickResources());
    m_dlg = std::make_unique<CTarnwickDlg>();
}

MainWindowSession::~MainWindowSession() {
    m_dlg.reset();
    AfxSetResourceHandle(nullptr);
}

INT_PTR MainWindowSession::Run(const std::function<void()>& script) {
    return RunModal(*m_dlg, [this, script](QWidget*) {
        script();
        if (!m_dlg->IsEnding()) Click(IDCANCEL);
    });
}

void MainWindowSession::DestroyWindowObject() {
    m_dlg.reset();
}

void MainWindowSession::SetAddress(DWORD packedAddress) {
    m_dlg->m_ipAddress.Edit()->SetAddress(packedAddress);
}

void MainWindowSession::SetPortText(const std::u16string& text) {
    m_dlg->GetDlgItem(IDC_PORT)->SetWindowText(CString(text));
}

void MainWindowSession::Click(int id) {
    CWnd* item = m_dlg->GetDlgItem(id);
    ASSERT_NE(item, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(item->m_hWnd);
    ASSERT_NE(button, nullptr);
    button->click();
}

void MainWindowSession::WithAboutOpen(const std::function<void(QWidget* about)>& whileOpen) {
    QWidget* main = m_dlg->m_hWnd;
    // Shared with the timer, which may outlive this call when the box never opens.
    auto ran = std::make_shared<bool>(false);
    RunWhen(
        [main] {
            QWidget* modal = ActiveModalWindow();
            return modal && modal != main && modal->isVisible();
        },
        [ran, whileOpen] {
            QWidget* about = ActiveModalWindow();
            whileOpen(about);
            *ran = true;
            CWnd* ok = CWnd::FromHandle(about)->GetDlgItem(IDOK);
            ASSERT_NE(ok, nullptr);
            qobject_cast<QAbstractButton*>(ok->m_hWnd)->click();
        });
    m_dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUT, 0);
    EXPECT_TRUE(*ran) << "the About box did not open";
}

std::uint16_t MainWindowSession::StartOnFreePort(DWORD packedAddress) {
    SetAddress(packedAddress);
    const std::uint16_t port = ReservedLoopbackPort();
    SetPortText(std::u16string(QString::number(port).toStdU16String()));
    Click(IDC_START_SERVER);
    return IsListening() ? port : 0;
}

bool MainWindowSession::IsListening() const {
    return IsEnabled(IDC_STOP_SERVER) && !IsEnabled(IDC_START_SERVER);
}

bool MainWindowSession::IsEnabled(int id) const {
    const CWnd* item = m_dlg->GetDlgItem(id);
    return item && item->IsWindowEnabled();
}

std::u16string MainWindowSession::ReceivedBoxText() const {
    CString text;
    if (const CWnd* box = m_dlg->GetDlgItem(IDC_RECEIVED_TEXT)) box->GetWindowText(text);
    return text.Str();
}

std::u16string MainWindowSession::PortText() const {
    CString text;
    if (const CWnd* port = m_dlg->GetDlgItem(IDC_PORT)) port->GetWindowText(text);
    return text.Str();
}

QWidget* MainWindowSession::Window() const {
    return m_dlg->m_hWnd;
}
