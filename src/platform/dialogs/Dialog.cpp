/*
 * Runs a dialog's window from creation to result inside one call of DoModal. Handlers do not close
 * the window themselves: EndDialog records the result and asks the event loop to exit, and DoModal
 * then tears the window down. ShowData and ReadData share Exchange, whose success decides whether
 * the dialog opens or OK ends it.
 */
#include "platform/dialogs/Dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <exception>

#include "platform/base/PlatformText.h"
#include "platform/base/ResourceModule.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/DialogWindow.h"
#include "platform/windows/User.h"

Dialog::Dialog(unsigned templateId) : m_templateId(templateId) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_templateId);
    // A dialog that is already running cannot be started again from one of its own handlers.
    if (!dialogTemplate || m_window) return -1;
    QWidget* owner = QApplication::activeModalWidget();
    m_window = std::make_unique<DialogWindow>(*dialogTemplate, owner, *this);
    if (!m_window->Made()) {
        m_window.reset();
        return -1;
    }
    // Reset on each run, so that the same object can be shown again.
    m_ended = false;
    m_result = -1;

    const bool focusFirstTabStop = OnInitDialog();
    if (!m_ended) {
        if (focusFirstTabStop)
            if (QWidget* first = m_window->FirstTabStop()) first->setFocus(Qt::TabFocusReason);
        m_window->Place();
        m_window->show();
        m_window->activateWindow();
        QEventLoop loop;
        m_modalLoop = &loop;
        // Showing the window can already run handlers; an exit requested before exec() would be
        // lost, so m_ended is checked again.
        if (!m_ended) loop.exec(QEventLoop::DialogExec);
        // The loop is a local, so the pointer must not outlive this block.
        m_modalLoop = nullptr;
    }
    m_window->hide();
    m_window.reset();
    if (owner && owner->isVisible()) owner->activateWindow();
    return m_result;
}

void Dialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    if (m_modalLoop) m_modalLoop->exit(result);
}

QWidget* Dialog::Window() const {
    return m_window.get();
}

QWidget* Dialog::ControlWidget(int id) const {
    return m_window ? m_window->Control(id) : nullptr;
}

SystemMenu* Dialog::GetSystemMenu() const {
    return m_window ? m_window->Menu() : nullptr;
}

bool Dialog::Exchange(bool saving) {
    DataExchange exchange(saving);
    try {
        // Exceptions stop here instead of passing through Qt's event delivery.
        ExchangeData(exchange);
        return !exchange.Failed();
    } catch (const std::exception&) {
        ShowAppMessageBox(PlatformTextId::InternalError);
        return false;
    }
}

bool Dialog::OnInitDialog() {
    if (!ShowData()) EndDialog(-1);
    return true;
}

void Dialog::OnOK() {
    // When reading fails, the dialog stays open for the user to correct the input.
    if (ReadData()) EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::OnSysCommand(int command) {
    if (m_window) m_window->SystemCommand(command);
}
