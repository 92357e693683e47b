// A whole run of the main window (offscreen) as a person uses it, for tests that look at what a
// run leaves behind: Start on 127.0.0.1, a client connects and sends a record, the About box
// opens and closes, Stop, Start, and "取消". Prints "shown <text as UTF-8>" and "closed", and
// ends with 0; "error <what>" and 1 when a step does not work.

#include <QString>
#include <cstdio>

#include "support/HelperWindow.h"
#include "support/LoopbackClient.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

int main(int argc, char** argv) {
    const int result =
        RunWindowOnFreePort(argc, argv, [](MainWindowSession& session, std::uint16_t port) {
            LoopbackClient client(port);
            if (!client.Send(RecordBytes(u"run", u"of the window")) ||
                !RunEventsUntil([&] { return !session.dlg().m_strReceived->isEmpty(); }))
                return HelperFailure("record");
            std::printf("shown %s\n",
                        QString::fromStdU16String(session.dlg().m_strReceived->toStdU16String())
                            .toUtf8()
                            .constData());
            session.WithAboutOpen([](QWidget*) {});
            session.Click(IDC_STOP_SERVER);
            session.SetPortText(QString::number(port).toStdU16String());
            session.Click(IDC_START_SERVER);
            return session.IsListening() ? 0 : HelperFailure("restart");
        });
    std::printf("closed\n");
    std::fflush(stdout);
    return result;
}
