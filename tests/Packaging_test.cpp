#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kAppId = QStringLiteral("io.github.tarnwick.Tarnwick");

QString PackagingFile(const QString& name) {
    return QDir(qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/packaging"))
        .filePath(name);
}

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

struct Validator {
    const char* program;
    QStringList options;
    QString file;
};

TEST(Packaging, DesktopEntryAndMetainfoPassTheirValidators) {
    const Validator validators[] = {
        {"desktop-file-validate", {}, kAppId + QStringLiteral(".desktop")},
        {"appstreamcli",
         {QStringLiteral("validate"), QStringLiteral("--no-net")},
         kAppId + QStringLiteral(".metainfo.xml")},
    };
    int ran = 0;
    for (const Validator& validator : validators) {
        const QString program =
            QStandardPaths::findExecutable(QString::fromLatin1(validator.program));
        if (program.isEmpty()) continue;
        SCOPED_TRACE(validator.program);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, validator.options + QStringList{PackagingFile(validator.file)});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        // desktop-file-validate passes entries with warnings; ours has none.
        EXPECT_FALSE(output.contains(QStringLiteral("warning"), Qt::CaseInsensitive))
            << output.toStdString();
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

TEST(Packaging, EntriesNameTheInstalledFiles) {
    const QString desktop = ReadText(PackagingFile(kAppId + QStringLiteral(".desktop")));
    const QString metainfo = ReadText(PackagingFile(kAppId + QStringLiteral(".metainfo.xml")));
    ASSERT_FALSE(desktop.isEmpty());
    ASSERT_FALSE(metainfo.isEmpty());
    EXPECT_TRUE(desktop.contains(QRegularExpression(QStringLiteral("^Icon=") + kAppId + u'$',
                                                    QRegularExpression::MultilineOption)));
    EXPECT_TRUE(desktop.contains(QRegularExpression(QStringLiteral("^Exec=tarnwick$"),
                                                    QRegularExpression::MultilineOption)));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<id>") + kAppId + QStringLiteral("</id>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId +
                                  QStringLiteral(".desktop</launchable>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<binary>tarnwick</binary>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"1.0.0.2\"")));
}

}  // namespace
