#pragma once
// The program's main window run for real (offscreen): its resources, a fake host that gives
// 127.0.0.1 as the host's address (so nothing leaves loopback) and the scripted user. A test's
// steps run inside the window's modal loop, as a person's actions do.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/FakeHost.h"
#include "support/ProcessProbes.h"
#include "support/ScriptedUser.h"

class CTarnwickDlg;
class QWidget;

class MainWindowSession {
public:
    MainWindowSession();
    ~MainWindowSession();
    MainWindowSession(const MainWindowSession&) = delete;
    MainWindowSession& operator=(const MainWindowSession&) = delete;

    // Runs the window modally; `script` runs inside its loop once it is shown and active, then
    // the window is closed with "取消" unless the script has closed it. Returns DoModal's result.
    int Run(const std::function<void()>& script);
    // Destroys the window object (the program does this once DoModal has returned).
    void DestroyWindowObject();

    // What a person does in the window.
    void SetAddress(std::uint32_t packedAddress);
    void SetPortText(const std::u16string& text);
    // Clicks the button `id`; a disabled button does nothing, as for a person.
    void Click(int id);
    // Opens the About box from the system menu; `whileOpen` runs inside its loop, then "确定"
    // closes it.
    void WithAboutOpen(const std::function<void(QWidget* about)>& whileOpen);
    // Start on `address` and a port reserved for this process; returns that port, 0 when the
    // server did not reach Listening.
    std::uint16_t StartOnFreePort(std::uint32_t packedAddress = 0x7F000001);

    // What the window shows.
    bool IsListening() const;  // Stop enabled and Start disabled
    bool IsEnabled(int id) const;
    std::u16string ReceivedBoxText() const;
    // Runs events until the received-text box shows `text`, which the newest read's text reaches
    // when the frame ends; false when it has not after a second.
    bool BoxComesToShow(const std::u16string& text);
    std::u16string PortText() const;
    QWidget* Window() const;

    CTarnwickDlg& dlg() { return *m_dlg; }
    FakeHost host;
    ScriptedUser user;

private:
    std::unique_ptr<CTarnwickDlg> m_dlg;
};
