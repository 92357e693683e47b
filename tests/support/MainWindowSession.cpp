/*
 * Owns the main window and plays the user's part in it. Run enters the modal loop and the script
 * works from inside that loop, reaching controls by their resource ids and reading results back
 * from what they show. The resource module is global state, set before the window is made and
 * cleared after it is gone.
 */
#include "support/MainWindowSession.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <memory>

#include "platform/base/ResourceModule.h"
#include "platform/controls/LargeTextView.h"
#include "support/ModalDriver.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/TarnwickDlg.h"

MainWindowSession::MainWindowSession() {
    host.addresses = {FakeHost::Address(127, 0, 0, 1)};
    SetResourceModule(&TarnwickResources());
    m_dlg = std::make_unique<CTarnwickDlg>();
}

MainWindowSession::~MainWindowSession() {
    // The window goes first, while the resources it was built with are still installed.
    m_dlg.reset();
    SetResourceModule(nullptr);
}

int MainWindowSession::Run(const std::function<void()>& script) {
    return RunModal(*m_dlg, [this, script](QWidget*) {
        script();
        // Closes the window only when the script has not, so that Run returns in both cases.
        if (!m_dlg->IsEnding()) Click(IDCANCEL);
    });
}

void MainWindowSession::DestroyWindowObject() {
    // Leaves no window behind: the methods that act on it must not be called afterwards, while the
    // destructor's own reset then does nothing.
    m_dlg.reset();
}

void MainWindowSession::SetAddress(std::uint32_t packedAddress) {
    m_dlg->m_ipAddress->SetAddress(packedAddress);
}

void MainWindowSession::SetPortText(const std::u16string& text) {
    m_dlg->Control<QLineEdit>(IDC_PORT)->setText(QString::fromStdU16String(text));
}

void MainWindowSession::Click(int id) {
    auto* button = m_dlg->Control<QAbstractButton>(id);
    // A failed ASSERT leaves only this function; the calling script goes on with the failure
    // recorded.
    ASSERT_NE(button, nullptr);
    button->click();
}

void MainWindowSession::WithAboutOpen(const std::function<void(QWidget* about)>& whileOpen) {
    QWidget* main = m_dlg->Window();
    // Shared with the timer, which may outlive this call when the box never opens.
    auto ran = std::make_shared<bool>(false);
    // Scheduled before the command is given, because OnSysCommand does not return until the box
    // has closed.
    RunWhen(
        [main] {
            // The main window is modal as well, so it has to be ruled out before the active one
            // can be taken for the box.
            QWidget* modal = ActiveModalWindow();
            return modal && modal != main && modal->isVisible();
        },
        [ran, whileOpen] {
            QWidget* about = ActiveModalWindow();
            whileOpen(about);
            *ran = true;
            auto* ok = qobject_cast<QAbstractButton*>(DialogControl(about, IDOK));
            ASSERT_NE(ok, nullptr);
            ok->click();
        });
    m_dlg->OnSysCommand(IDM_ABOUT);
    EXPECT_TRUE(*ran) << "the About box did not open";
}

std::uint16_t MainWindowSession::StartOnFreePort(std::uint32_t packedAddress) {
    SetAddress(packedAddress);
    const std::uint16_t port = ReservedLoopbackPort();
    SetPortText(std::u16string(QString::number(port).toStdU16String()));
    Click(IDC_START_SERVER);
    return IsListening() ? port : 0;
}

bool MainWindowSession::IsListening() const {
    // Both buttons are checked, and since IsEnabled gives false for a missing control, a missing
    // Stop button never passes for listening.
    return IsEnabled(IDC_STOP_SERVER) && !IsEnabled(IDC_START_SERVER);
}

bool MainWindowSession::IsEnabled(int id) const {
    const QWidget* item = m_dlg->Control<QWidget>(id);
    return item && item->isEnabled();
}

std::u16string MainWindowSession::ReceivedBoxText() const {
    const auto* box = m_dlg->Control<LargeTextView>(IDC_RECEIVED_TEXT);
    // A missing box reads as empty text.
    return box ? box->Text() : std::u16string();
}

bool MainWindowSession::BoxComesToShow(const std::u16string& text) {
    return RunEventsUntil([&] { return ReceivedBoxText() == text; }, 1000);
}

std::u16string MainWindowSession::PortText() const {
    const auto* port = m_dlg->Control<QLineEdit>(IDC_PORT);
    return port ? port->text().toStdU16String() : std::u16string();
}

QWidget* MainWindowSession::Window() const {
    return m_dlg->Window();
}
