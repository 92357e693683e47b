// Tarnwick through the real accessibility bus: the program runs on a virtual display inside
// bench/a11y/session, and an AT-SPI client (tests/support/a11y_probe.py) finds its window, reads
// its controls, its system menu and About box from the keyboard, starts it through their actions,
// connects from 127.0.0.1, dismisses the announcement box and sends one record. Skipped where the
// session cannot start.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

QString Source(const char* path) {
    return qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/") +
           QString::fromUtf8(path);
}

bool HasPyatspi() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

TEST(AccessibilityBusTest, TheWindowItsControlsTheAnnouncementBoxAndARecordReachAClient) {
    if (!HasPyatspi()) GTEST_SKIP() << "python3-pyatspi is missing (scripts/deps installs it)";
    QProcess session;
    session.start(Source("bench/a11y/session"),
                  {QStringLiteral("/usr/bin/python3"), Source("tests/support/a11y_probe.py"),
                   qEnvironmentVariable("TARNWICK_PROGRAM")});
    ASSERT_TRUE(session.waitForFinished(240000)) << "the probe did not finish";
    if (session.exitCode() == 77)
        GTEST_SKIP() << "the accessibility bus cannot start here: "
                     << session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
    const QByteArray output = session.readAllStandardOutput();
    QJsonObject found;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith('{')) found = QJsonDocument::fromJson(line).object();
    ASSERT_FALSE(found.isEmpty()) << output.toStdString();
    ASSERT_FALSE(found.contains(QStringLiteral("error")))
        << found[QStringLiteral("error")].toString().toStdString();

    EXPECT_EQ(found[QStringLiteral("window")].toArray(),
              QJsonArray({QStringLiteral("dialog"), QStringLiteral("Tarnwick")}));
    const QJsonArray controls = found[QStringLiteral("controls")].toArray();
    struct Expected {
        const char* role;
        const char* name;
    };
    static constexpr Expected kControls[] = {
        {"push button", "取消"}, {"panel", "服务器地址"},  // Qt's bridge calls a group a panel
        {"text", "第 1 段"},     {"text", "第 2 段"},
        {"text", "第 3 段"},     {"text", "第 4 段"},
        {"text", "端口"},        {"push button", "启动服务器"},
        {"text", "接收内容"},    {"push button", "停止服务器"},
    };
    for (const Expected& control : kControls)
        EXPECT_TRUE(controls.contains(
            QJsonArray({QString::fromUtf8(control.role), QString::fromUtf8(control.name)})))
            << control.name;

    // The system menu, opened with Shift+F10, is in the window's tree on its first item; each
    // item is named by its text, with the shortcut as its key binding.
    const QJsonArray menu = found[QStringLiteral("menu")].toArray();
    ASSERT_EQ(menu.size(), 3) << "no menu in the window's tree while it was open";
    EXPECT_EQ(menu[0].toArray()[0].toString(), QStringLiteral("最小化(N)"));
    EXPECT_TRUE(menu[0].toArray()[1].toBool()) << "the first item is not the current one";
    EXPECT_EQ(menu[1].toArray()[0].toString(), QStringLiteral("关闭(C)"));
    EXPECT_FALSE(menu[1].toArray()[1].toBool());
    EXPECT_TRUE(menu[1].toArray()[2].toString().contains(QStringLiteral("Alt+F4")))
        << menu[1].toArray()[2].toString().toStdString();
    EXPECT_EQ(menu[2].toArray()[0].toString(), QStringLiteral("关于 Tarnwick(A)..."));

    // The About box, read as a message: its texts, short ones included.
    const QJsonArray about = found[QStringLiteral("about")].toArray();
    ASSERT_EQ(about.size(), 2) << "the About box did not open";
    EXPECT_EQ(about[0].toString(), QStringLiteral("alert"));
    QStringList aboutTexts;
    for (const QJsonValue& text : about[1].toArray()) aboutTexts << text.toString();
    aboutTexts.sort();
    EXPECT_EQ(aboutTexts, QStringList({QStringLiteral("Copyright (C) 2026 Tarnwick"),
                                       QStringLiteral("Tarnwick，1.0 版")}));

    const QJsonArray alert = found[QStringLiteral("alert")].toArray();
    ASSERT_EQ(alert.size(), 3) << "no alert announced the client";
    EXPECT_EQ(alert[0].toString(), QStringLiteral("alert"));
    EXPECT_TRUE(alert[2].toArray().contains(QStringLiteral("Client Request Connection")));

    EXPECT_TRUE(
        found[QStringLiteral("inserted")].toArray().contains(QStringLiteral("alice:hello")));
    EXPECT_EQ(found[QStringLiteral("box_text")].toString(), QStringLiteral("alice:hello"));
    EXPECT_EQ(found[QStringLiteral("notifications")].toArray(),
              QJsonArray({QStringLiteral("正在监听 127.0.0.1 端口 %1")
                              .arg(found[QStringLiteral("port")].toInt()),
                          QStringLiteral("alice:hello")}));
}

}  // namespace
