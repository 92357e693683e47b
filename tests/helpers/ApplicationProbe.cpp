// An application object for the entry helper: its InitInstance prints what the platform's
// start-up recorded and what the toolkit was given, one item a line, and returns what its
// first argument says ("true" or anything else); ExitInstance's 7 becomes the exit code.

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QString>

#include "platform/app/Application.h"

namespace {

class ProbeApp final : public Application {
public:
    bool InitInstance() override {
        Application::InitInstance();
        const QString name = AppName();
        const QString help = HelpAddress().toString();
        std::printf("name %s\n", name.toUtf8().constData());
        std::printf("title %s\n", QCoreApplication::applicationName().toUtf8().constData());
        std::printf("help %s\n", help.toUtf8().constData());
        std::printf("toolkit arguments %d\n",
                    static_cast<int>(QCoreApplication::arguments().size()));
        std::printf("platform %s\n", QApplication::platformName().toUtf8().constData());
        std::fflush(stdout);
        return m_returnTrue;
    }
    int ExitInstance() override { return 7; }

    bool m_returnTrue = false;
};

ProbeApp g_probeApp;

}  // namespace

int main(int argc, char** argv) {
    g_probeApp.m_returnTrue = argc > 1 && std::strcmp(argv[1], "true") == 0;
    return RunApplication(argc, argv);
}
