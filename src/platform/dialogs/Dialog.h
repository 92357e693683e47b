#pragma once
// A dialog made from a template of the program's resources and run modally. The window exists
// while DoModal runs; its controls are found by id once, when it is made, and a dialog keeps the
// ones it works with as members. The window calls the dialog's handlers directly: Enter, Esc,
// the close box and the system menu end in OnOK, OnCancel and OnSysCommand.

#include <QPointer>
#include <QWidget>
#include <memory>

class DataExchange;
class DialogWindow;
class QEventLoop;
class SystemMenu;

class Dialog {
public:
    explicit Dialog(unsigned templateId);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window and its controls, runs OnInitDialog, places and shows the window modal
    // to the whole application (owned by the modal window open now, if any), and runs the
    // thread's events until EndDialog. Then hides and destroys the window and returns
    // EndDialog's result; -1 when the template is missing or cannot be made, or when
    // OnInitDialog ended the dialog with -1 (then nothing was shown).
    int DoModal();
    // Ends the modal loop with `result`; may be called from any handler, also while an inner
    // loop (a message box) runs, which the loop then leaves first.
    void EndDialog(int result);
    // EndDialog has run; the window goes once the modal loop has returned.
    bool IsEnding() const { return m_ended; }

    // The window while DoModal runs, else nullptr.
    QWidget* Window() const;
    // The control `id` of the window, or nullptr (no window, no such control, or not a T).
    template <class T>
    T* Control(int id) const {
        return dynamic_cast<T*>(ControlWidget(id));
    }
    // The window's system menu while it runs, nullptr without one.
    SystemMenu* GetSystemMenu() const;

    // Runs ExchangeData loading (members into controls) or saving (controls into members).
    // Returns false when an exchange failed, the user told; a failure thrown inside it is
    // reported as "出现内部应用程序错误。".
    bool ShowData() { return Exchange(false); }
    bool ReadData() { return Exchange(true); }

    // After the controls exist and before the window shows: the loading exchange, which ends
    // the dialog with -1 when it fails. True puts the focus on the first tab stop.
    virtual bool OnInitDialog();
    // IDOK: saving exchange, then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // IDCANCEL: EndDialog(IDCANCEL), without an exchange.
    virtual void OnCancel();
    // A command of the system menu (also the close box, Alt+F4 and Alt+Space): close as
    // IDCANCEL would, minimise, restore, or show the menu.
    virtual void OnSysCommand(int command);

protected:
    // Names each control with the member it shows; the base exchanges nothing.
    virtual void ExchangeData(DataExchange&) {}

private:
    QWidget* ControlWidget(int id) const;
    bool Exchange(bool saving);

    unsigned m_templateId;
    std::unique_ptr<DialogWindow> m_window;
    bool m_ended = false;
    int m_result = -1;
    QEventLoop* m_modalLoop = nullptr;
};
