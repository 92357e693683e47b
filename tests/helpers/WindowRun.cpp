// A whole run of the main window (offscreen) as a person uses it, for tests that look at what a
// run leaves behind: Start on 127.0.0.1, a client connects and sends a record, the About box
// opens and closes, Stop, Start, and "取消". Prints "shown <text as UTF-8>" and "closed", and
// ends with 0; "error <what>" and 1 when a step does not work.

#include <QApplication>
#include <QString>
#include <cstdio>

#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

int Fail(const char* what) {
    std::printf("error %s\n", what);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int result = 0;
    {
        MainWindowSession session;
        session.Run([&] {
            const std::uint16_t port = session.StartOnFreePort();
            if (port == 0) {
                result = Fail("start");
                return;
            }
            LoopbackClient client(port);
            if (!client.Send(RecordBytes(u"run", u"of the window")) ||
                !RunEventsUntil([&] { return !session.dlg().m_strReceived->isEmpty(); })) {
                result = Fail("record");
                return;
            }
            std::printf("shown %s\n",
                        QString::fromStdU16String(session.dlg().m_strReceived->toStdU16String())
                            .toUtf8()
                            .constData());
            session.WithAboutOpen([](QWidget*) {});
            session.Click(IDC_STOP_SERVER);
            session.SetPortText(QString::number(port).toStdU16String());
            session.Click(IDC_START_SERVER);
            if (!session.IsListening()) result = Fail("restart");
        });
    }
    std::printf("closed\n");
    std::fflush(stdout);
    return result;
}
