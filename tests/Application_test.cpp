/*
 * Exercises Application and StartApplication: which object is current, what name, manual page and
 * desktop file name startup records, and what OnHelp does with the resulting address. Within this
 * process a test creates an Application first, calls StartApplication and then reads both the
 * object and Qt's global settings. Those settings outlive the object, so the tests that start an
 * application put the old title back. The last test instead runs a separate probe program and
 * checks its printed lines and exit code.
 */
#include "platform/app/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTextBrowser>

#include "support/HelperProcess.h"
#include "support/ScriptedUser.h"

namespace {

TEST(Application, IsTheOneApplicationWhileItExists) {
    EXPECT_EQ(CurrentApplication(), nullptr);
    {
        Application app;
        EXPECT_EQ(CurrentApplication(), &app);
    }
    // Destruction has to clear the current application too, or later callers would get a dangling
    // pointer.
    EXPECT_EQ(CurrentApplication(), nullptr);
}

TEST(Application, StartupRecordsNameAndManualPageFromTheExecutable) {
    const QString savedTitle = QCoreApplication::applicationName();
    {
        Application app;
        // The name passed as argv[0] differs from the executable's on purpose: startup must yield
        // "Application_test", not "ignored-name".
        char program[] = "ignored-name";
        char argument[] = "--anything";
        char* argv[] = {program, argument, nullptr};
        StartApplication(2, argv);
        EXPECT_EQ(app.AppName(), QStringLiteral("Application_test"));
        EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Application_test"));
        EXPECT_EQ(app.HelpAddress(), QUrl(QStringLiteral("man:Application_test(1)")));
    }
    {
        // A name given to the constructor and a page set before startup both win over the derived
        // ones, and startup accepts an empty argument list with a null argv.
        Application app(u"Given"_qs);
        app.SetManualPage(u"given"_qs);
        StartApplication(0, nullptr);
        EXPECT_EQ(app.AppName(), QStringLiteral("Given"));
        EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Given"));
        EXPECT_EQ(app.HelpAddress(), QUrl(QStringLiteral("man:given(1)")));
    }
    QCoreApplication::setApplicationName(savedTitle);
}

TEST(Application, StartupMakesTheAppIdTheDesktopFileName) {
    const QString savedTitle = QCoreApplication::applicationName();
    const QString savedId = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("set.before.Startup"));
    {
        // Without a desktop entry, startup leaves the name set earlier alone; with one, as in the
        // next block, it replaces it.
        Application app;
        StartApplication(0, nullptr);
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("set.before.Startup"));
    }
    {
        Application app;
        app.SetDesktopEntry(u"org.example.Probe"_qs);
        StartApplication(0, nullptr);
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.Probe"));
    }
    QGuiApplication::setDesktopFileName(savedId);
    QCoreApplication::setApplicationName(savedTitle);
}

// Members are constructed before SetUp runs, so m_app already exists when StartApplication is
// called. TearDown runs before they are destroyed, so the "man" handler is removed while m_viewer
// is still alive.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedTitle = QCoreApplication::applicationName();
        StartApplication(0, nullptr);
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("man"));
        QCoreApplication::setApplicationName(m_savedTitle);
    }

    Application m_app;
    ScriptedUser m_user;
    QTextBrowser m_viewer;  // stands in for the desktop's help viewer
    QString m_savedTitle;
};

// Offscreen, as on a desktop without a URL handler, nothing takes the manual's address.
TEST_F(HelpTest, WhenNothingCanShowTheManualTheUserIsTold) {
    m_app.OnHelp();
    // Stops the test here if no message was shown, since the lines below index the first one.
    ASSERT_EQ(m_user.shown.size(), 1u);
    EXPECT_EQ(m_user.shown[0].text.toStdU16String(), u"启动帮助失败。");
    EXPECT_EQ(m_user.shown[0].caption.toStdU16String(), u"Application_test");
    EXPECT_EQ(m_user.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(m_viewer.source().isEmpty());
}

TEST_F(HelpTest, TheManualPageIsOpenedInTheHelpViewer) {
    // Qt calls the slot by name with the opened address, so the viewer's source shows what OnHelp
    // asked for.
    QDesktopServices::setUrlHandler(QStringLiteral("man"), &m_viewer, "setSource");
    m_app.OnHelp();
    EXPECT_TRUE(m_user.shown.empty());
    EXPECT_EQ(m_viewer.source(), QUrl(QStringLiteral("man:Application_test(1)")));
}

TEST(WinMain, ToolkitSeesNoArgumentAndNoLoopFollows) {
    struct Case {
        QStringList arguments;
    };
    // "-platform" would make the toolkit look for a platform that does not exist.
    const Case cases[] = {
        {{}},
        {{QStringLiteral("true")}},
        {{QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
          QStringLiteral("--help")}},
    };
    const QString program = HelperPath(QStringLiteral("ApplicationProbe"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess probe;
        // Error output goes straight to the test's own, so it can't mix with the lines read below.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(program, c.arguments);
        ASSERT_TRUE(probe.waitForStarted(30000));
        EXPECT_EQ(ReadLine(probe), QStringLiteral("name ApplicationProbe"));
        EXPECT_EQ(ReadLine(probe), QStringLiteral("title ApplicationProbe"));
        EXPECT_EQ(ReadLine(probe), QStringLiteral("help man:ApplicationProbe(1)"));
        // The count stays 1 even in the case that passes three arguments.
        EXPECT_EQ(ReadLine(probe), QStringLiteral("toolkit arguments 1"));
        EXPECT_EQ(ReadLine(probe), QStringLiteral("platform offscreen"));
        ASSERT_TRUE(WaitForEnd(probe));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 7);
    }
}

}  // namespace
