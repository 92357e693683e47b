#pragma once
// The window of a dialog, made from its template: a frame of the template's caption, font and
// size holding its controls in template order. It hands the window system's events to its
// dialog's handlers:
// - the close box and Alt+F4: OnSysCommand(SC_CLOSE); Alt+Space: OnSysCommand(SC_KEYMENU);
// - a right click on no control: the system menu, whose choice goes to OnSysCommand;
// - Shift+F10 and the Menu key: the focused control's own context menu, or the system menu at
//   that control when it has none (a push button);
// - Enter: the default push button, OnOK when there is none (a focused push button takes Enter
//   itself); Esc: OnCancel; a button with the id IDOK or IDCANCEL: OnOK or OnCancel;
// - F1: the application's help command (SetHelpCommand);
// - a window that cannot change size (no WS_THICKFRAME) asks for no maximise button and goes
//   back to its own size when something maximises it or makes it full screen anyway.
// A command whose button is disabled only beeps.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/windows/DialogTemplate.h"
#include "platform/windows/SystemMenu.h"

class Dialog;

class DialogWindow final : public QWidget {
public:
    // The window of `dialog`, owned by `owner` (nullptr: none), hidden and modal to the whole
    // application once shown. Check Made(): a control of a kind the layer does not offer leaves
    // the window unusable.
    DialogWindow(const DialogTemplate& dialogTemplate, QWidget* owner, Dialog& dialog);

    bool Made() const { return m_made; }
    // The control `id`, or nullptr.
    QWidget* Control(int id) const;
    // The first control in template order that is a tab stop, enabled and not hidden, or nullptr.
    QWidget* FirstTabStop() const;
    // nullptr without WS_SYSMENU.
    SystemMenu* Menu() const { return m_systemMenu.get(); }
    // Puts the window where the template says: at 0, 0 centred over the owner when it is shown
    // and not minimised, else on the screen; otherwise at its dialog-unit position from the
    // owner's (or the screen's) top left; always inside the screen's work area.
    void Place();
    // As a click on button `id` would, or OnOK/OnCancel for those ids without a button.
    void Command(int id);
    // Shows the system menu at the global position `at` and hands the choice to the dialog.
    void PopupSystemMenu(QPoint at, SystemMenu::OpenedBy openedBy = SystemMenu::OpenedBy::Pointer);
    void SystemCommand(int command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int DefaultCommand() const;

    const DialogTemplate& m_template;
    Dialog& m_dialog;
    QWidget* m_owner;
    bool m_made = false;
    std::unique_ptr<SystemMenu> m_systemMenu;
    // The controls in template order, with their items.
    std::vector<std::pair<QWidget*, const DialogItemTemplate*>> m_controls;
};

// What F1 in any dialog runs (the application's help command); nothing until one is set.
void SetHelpCommand(std::function<void()> command);
