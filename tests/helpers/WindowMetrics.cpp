// Opens the program's main window on whatever platform the environment names and prints, one item
// a line, what its size in pixels comes from, then closes it:
//   platform <name>
//   screen <logical dots per inch of the window's screen> <device pixel ratio>
//   font <family>|<point size>
//   client <width>x<height>
//   start <x>,<y> <width>x<height>   the Start button's place in the window

#include <cstdio>

#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "support/MainWindowSession.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MainWindowSession session;
    session.Run([&session] {
        const QWidget* window = session.Window();
        Print(QStringLiteral("platform %1").arg(QApplication::platformName()));
        Print(QStringLiteral("screen %1 %2")
                  .arg(window->screen()->logicalDotsPerInch())
                  .arg(window->devicePixelRatio()));
        const QFontInfo font(window->font());
        Print(QStringLiteral("font %1|%2").arg(font.family()).arg(font.pointSize()));
        Print(QStringLiteral("client %1x%2").arg(window->width()).arg(window->height()));
        const QWidget* start = session.dlg().Control<QWidget>(IDC_START_SERVER);
        Print(QStringLiteral("start %1,%2 %3x%4")
                  .arg(start->x())
                  .arg(start->y())
                  .arg(start->width())
                  .arg(start->height()));
    });
    std::fflush(stdout);
    return 0;
}
