// The program on the window systems of a Linux desktop: which one it starts on when the user has
// not chosen one, the size of its main window in pixels on each, and a start where there is
// none. The window systems are the test's own: a headless weston and Xvfb; tests skip where
// they cannot start.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <initializer_list>
#include <vector>

#include "platform/app/DisplayChoice.h"
#include "platform/base/PlatformText.h"
#include "platform/base/ResourceModule.h"
#include "support/DisplayServers.h"
#include "support/HelperProcess.h"
#include "support/ScriptedUser.h"
#include "ui/Resources.h"

namespace {

// A program's environment in a desktop session with `servers` and no platform chosen.
QProcessEnvironment SessionWith(std::initializer_list<const DisplayServer*> servers) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    for (const DisplayServer* server : servers) server->AddTo(environment);
    return environment;
}

// What helper `name` prints in `environment`, each line split into its first word and the rest.
QMap<QString, QString> Printed(const QString& name, const QProcessEnvironment& environment,
                               QString* errors = nullptr) {
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(HelperPath(name));
    QMap<QString, QString> printed;
    if (!helper.waitForStarted() || !WaitForEnd(helper)) return printed;
    const QStringList lines =
        QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        printed.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
    if (errors) *errors = QString::fromUtf8(helper.readAllStandardError());
    return printed;
}

TEST(WindowSystems, TheUsersChoiceStandsThenAnXServerComesBeforeWayland) {
    struct Case {
        DisplaySession session;
        const char* platforms;
    };
    const Case cases[] = {
        {{true, true, true}, ""},
        {{true, false, false}, ""},
        {{false, true, true}, "xcb;wayland"},
        {{false, true, false}, "xcb;wayland"},
        {{false, false, true}, "wayland"},
        {{false, false, false}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformListFor(c.session), c.platforms)
            << c.session.platformChosen << c.session.xDisplay << c.session.waylandDisplay;
}

TEST(WindowSystems, TheProgramStartsOnXWaylandWhenItAnswersElseOnWayland) {
    const HeadlessWeston weston;
    if (!weston.Running()) GTEST_SKIP() << weston.WhyNot().toStdString();
    const VirtualX x;
    if (!x.Running()) GTEST_SKIP() << x.WhyNot().toStdString();

    // A display that nothing serves: named in the environment, but no server behind it.
    QProcessEnvironment deadX = SessionWith({&weston});
    int unused = 4000;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) ++unused;
    deadX.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(unused));
    QProcessEnvironment chosen = SessionWith({&weston, &x});
    chosen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    struct Case {
        const char* name;
        QProcessEnvironment environment;
        QString platform;
    };
    const Case cases[] = {
        {"X and Wayland", SessionWith({&weston, &x}), QStringLiteral("xcb")},
        {"Wayland alone", SessionWith({&weston}), QStringLiteral("wayland")},
        {"Wayland and an X display that does not answer", deadX, QStringLiteral("wayland")},
        {"X alone", SessionWith({&x}), QStringLiteral("xcb")},
        {"a platform of the user's", chosen, QStringLiteral("offscreen")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printed(QStringLiteral("ApplicationProbe"), c.environment)
                      .value(QStringLiteral("platform")),
                  c.platform)
            << c.name;
}

TEST(WindowSystems, TheMainWindowHasTheSameSizeInPixelsOnWaylandAsOffscreen) {
    const HeadlessWeston weston;
    if (!weston.Running()) GTEST_SKIP() << weston.WhyNot().toStdString();
    QProcessEnvironment offscreen = SessionWith({&weston});
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcessEnvironment wayland = SessionWith({&weston});
    wayland.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));

    const QMap<QString, QString> reference = Printed(QStringLiteral("WindowMetrics"), offscreen);
    QString errors;
    const QMap<QString, QString> measured =
        Printed(QStringLiteral("WindowMetrics"), wayland, &errors);
    ASSERT_EQ(reference.value(QStringLiteral("platform")), QStringLiteral("offscreen"));
    if (measured.value(QStringLiteral("platform")) != QStringLiteral("wayland") &&
        errors.contains(QStringLiteral("Could not find the Qt platform plugin \"wayland\"")))
        GTEST_SKIP() << "the Wayland platform plugin (qt6-wayland) is not installed";
    ASSERT_EQ(measured.value(QStringLiteral("platform")), QStringLiteral("wayland"))
        << errors.toStdString();
    // The same font on screens of the same resolution, so the same pixels.
    const auto value = [](const QMap<QString, QString>& printed, const char* key) {
        return printed.value(QString::fromLatin1(key)).toStdString();
    };
    ASSERT_EQ(value(measured, "screen"), value(reference, "screen"));
    ASSERT_EQ(value(measured, "font"), value(reference, "font"));
    for (const char* key : {"client", "start"})
        EXPECT_EQ(value(measured, key), value(reference, key)) << key;
    RecordProperty("main_window", reference.value(QStringLiteral("client")).toStdString());
}

// The desktop's notification service, as far as a test needs it.
class FakeNotifications final : public QDBusVirtualObject {
public:
    std::vector<QList<QVariant>> notifications;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.Notifications") ||
            message.member() != QStringLiteral("Notify"))
            return false;
        notifications.push_back(message.arguments());
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
};

// The layer's text `id` in the program's language `language` ("en"), or in its own language.
std::u16string TextIn(std::string_view language, unsigned id) {
    const ResourceModule* before = CurrentResourceModule();
    SetResourceModule(&TarnwickResources());
    if (!language.empty()) {
        EXPECT_TRUE(SetResourceLanguage(language)) << language;
    }
    std::u16string text = LoadText(id);
    SetResourceModule(before);
    return text;
}

TEST(WindowSystems, WithNoWindowSystemTheDesktopIsToldInItsLanguageAndTheProgramEndsWithOne) {
    const PrivateSessionBus bus;
    if (!bus.Running()) GTEST_SKIP() << bus.WhyNot().toStdString();
    FakeNotifications service;
    QDBusConnection connection =
        QDBusConnection::connectToBus(bus.Address(), QStringLiteral("tarnwick-notifications"));
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &service));

    // The notice is the same choice of language as the window: the C locale, or a language the
    // program does not have, is not the same answer.
    struct Case {
        const char* lang;
        const char* language;
        std::string_view expected;  // the program's language; empty: its own
    };
    const Case cases[] = {
        {"C.UTF-8", "", ""},       {"zh_CN.UTF-8", "", ""},         {"en_US.UTF-8", "", "en"},
        {"de_DE.UTF-8", "", "en"}, {"en_US.UTF-8", "zh_CN:en", ""},
    };
    ASSERT_NE(TextIn("en", PlatformTextId::NoWindowSystem),
              TextIn("", PlatformTextId::NoWindowSystem));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " LANGUAGE=" + c.language);
        service.notifications.clear();
        // A Wayland desktop whose compositor the toolkit cannot use, and no X server: what a
        // user without the Wayland platform plugin meets.
        QTemporaryDir runtimeDir;
        ASSERT_TRUE(runtimeDir.isValid());
        QProcessEnvironment environment = SessionWith({&bus});
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                           QStringLiteral("wayland-tarnwick-none"));
        for (const char* name : {"LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(HelperPath(QStringLiteral("TarnwickStartup")));
        ASSERT_TRUE(program.waitForStarted());
        // The event loop serves the notification while the program waits for its answer.
        ASSERT_TRUE(RunEventsUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("no Qt platform plugin could be initialized")))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("report: window")));

        ASSERT_EQ(service.notifications.size(), 1u);
        const QList<QVariant>& notify = service.notifications[0];
        ASSERT_EQ(notify.size(), 8);
        EXPECT_EQ(notify[0].toString(), QStringLiteral("TarnwickStartup"));  // the program's name
        EXPECT_EQ(notify[2].toString(), QStringLiteral("io.github.tarnwick.Tarnwick"));  // icon
        EXPECT_EQ(notify[3].toString(), QStringLiteral("TarnwickStartup"));
        EXPECT_EQ(notify[4].toString().toStdU16String(),
                  TextIn(c.expected, PlatformTextId::NoWindowSystem));
        const QVariantMap hints = qdbus_cast<QVariantMap>(notify[6]);
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("io.github.tarnwick.Tarnwick"));
    }
    connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-notifications"));
}

}  // namespace
