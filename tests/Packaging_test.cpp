/*
 * Checks the packaging data of the source tree, and the package and installation made from a build
 * tree, against each other and with outside tools. The tests share no state; paths, the version
 * and the tools' locations come from TARNWICK_ environment variables that whoever runs the tests
 * must set. Some tests read the files as text and compare the names, versions and licence in them.
 * Others run validators, CPack, dpkg-deb, lintian or CMake as child processes, working in
 * temporary folders, and the ones that depend on optional tools or on a packaged build skip
 * themselves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/TarnwickApp.h"

namespace {

// Both the base name of the desktop entry and metainfo files and the id expected inside them, so a
// rename has to change file names and contents together.
const QString kAppId = QStringLiteral("io.github.tarnwick.Tarnwick");

QString PackagingFile(const QString& name) {
    return QDir(qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/packaging"))
        .filePath(name);
}

QString SourceFile(const QString& name) {
    return QDir(qEnvironmentVariable("TARNWICK_SOURCE_DIR")).filePath(name);
}

// A file that can't be opened reads as empty text, the same as an empty file, so a caller that
// needs the file has to check for that itself.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Runs `program` to its end; its exit code, or -1 when it did not start or crashed.
int RunToEnd(const QString& program, const QStringList& arguments, QString& output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The -1 means no time limit, so a slow packaging run isn't cut off. The wait also gives false
    // when the program could not be started, which becomes the -1 result below.
    const bool finished = process.waitForFinished(-1);
    output = QString::fromUtf8(process.readAll());
    // An exit code means something only after a normal exit, so a crash must be sorted out before
    // the code is read.
    if (!finished || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

// One checker to run: `program` is looked up on the search path, and `options` go before the path
// of `file`, which is relative to the packaging folder.
struct Validator {
    const char* program;
    QStringList options;
    QString file;
};

TEST(Packaging, DesktopEntryAndMetainfoPassTheirValidators) {
    // With --no-net the result of appstreamcli does not depend on a network connection.
    const Validator validators[] = {
        {"desktop-file-validate", {}, kAppId + QStringLiteral(".desktop")},
        {"appstreamcli",
         {QStringLiteral("validate"), QStringLiteral("--no-net")},
         kAppId + QStringLiteral(".metainfo.xml")},
    };
    // Counts the validators that were found. One missing tool is passed over and the other still
    // checks its file; the test is reported as skipped only when neither ran.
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
    // MultilineOption makes ^ and $ match at each line; without it they would match only at the
    // ends of the whole file.
    EXPECT_TRUE(desktop.contains(QRegularExpression(QStringLiteral("^Icon=") + kAppId + u'$',
                                                    QRegularExpression::MultilineOption)));
    EXPECT_TRUE(desktop.contains(QRegularExpression(QStringLiteral("^Exec=tarnwick$"),
                                                    QRegularExpression::MultilineOption)));
    // Under X11 the window's class is the application name, which is the executable's name.
    EXPECT_TRUE(desktop.contains(QRegularExpression(QStringLiteral("^StartupWMClass=tarnwick$"),
                                                    QRegularExpression::MultilineOption)));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<id>") + kAppId + QStringLiteral("</id>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId +
                                  QStringLiteral(".desktop</launchable>")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<binary>tarnwick</binary>")));
    // Found anywhere in the text, so a newer release added above leaves this true as long as this
    // entry stays. The newest entry is compared with the build's version in a later test.
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"1.0.0.2\"")));
}

TEST(Packaging, TheApplicationNamesItsDesktopEntry) {
    EXPECT_EQ(theApp.DesktopEntry().toStdString(), kAppId.toStdString());
}

// Each document that names a release names this version in its newest (first) mention.
TEST(Packaging, NewestReleaseOfEachDocumentIsTheProjectsVersion) {
    const QString version = qEnvironmentVariable("TARNWICK_VERSION");
    ASSERT_FALSE(version.isEmpty());
    // The version is what stands between `before` and the next `after`: from "tarnwick (1.2)
    // stable" the changelog's pair cuts out "1.2".
    const struct {
        const char* file;
        const char* before;
        const char* after;
    } mentions[] = {
        {"io.github.tarnwick.Tarnwick.metainfo.xml", "<release version=\"", "\""},
        {"debian/changelog", "tarnwick (", ")"},
        {"man/tarnwick.1", "\"Tarnwick ", "\""},
        {"man/tarnwick-listen.1", "\"Tarnwick ", "\""},
    };
    for (const auto& mention : mentions) {
        SCOPED_TRACE(mention.file);
        const QString text = ReadText(PackagingFile(QString::fromLatin1(mention.file)));
        const qsizetype at = text.indexOf(QString::fromLatin1(mention.before));
        ASSERT_GE(at, 0);
        // The prefixes are plain ASCII, so their byte count from qstrlen is also their length in
        // the QString's units.
        const QString named = text.mid(at + qstrlen(mention.before));
        EXPECT_EQ(named.left(named.indexOf(QString::fromLatin1(mention.after))).toStdString(),
                  version.toStdString());
    }
}

// The package's copyright file carries the licence text of LICENSE, in the copyright format's
// layout: each line indented by one space, an empty line written as " .".
TEST(Packaging, CopyrightFileCarriesTheLicence) {
    const QString licence = ReadText(SourceFile(QStringLiteral("LICENSE")));
    const QString copyright = ReadText(PackagingFile(QStringLiteral("debian/copyright")));
    const QString terms = QStringLiteral("Permission is hereby granted");
    ASSERT_TRUE(licence.contains(terms));
    ASSERT_TRUE(copyright.contains(QStringLiteral("\nLicense: Expat\n ") + terms));

    QStringList carried;
    // The search starts at the indenting space, so that the first line passes the indent test like
    // the rest. The last occurrence is taken, and the text ends at the first line without an
    // indent, which includes a truly empty one.
    for (const QString& line : copyright.mid(copyright.lastIndexOf(u' ' + terms)).split(u'\n')) {
        if (!line.startsWith(u' ')) break;
        // Undoes the layout: " ." becomes an empty line and " of this software" becomes "of this
        // software".
        carried << (line == QStringLiteral(" .") ? QString() : line.mid(1));
    }
    // The comparison starts at the permission sentence, so whatever precedes it in LICENSE is not
    // compared. Trimming drops the final line break, which the joined lines don't have.
    EXPECT_EQ(carried.join(u'\n').toStdString(),
              licence.mid(licence.indexOf(terms)).trimmed().toStdString());
}

// The Debian package of this build tree, checked by Debian's own checker. Errors and warnings
// fail; informational tags are allowed.
TEST(Packaging, DebianPackagePassesLintian) {
    const QString build = qEnvironmentVariable("TARNWICK_PACKAGE_BUILD_DIR");
    if (build.isEmpty()) GTEST_SKIP() << "this build is not one that is packaged";
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed";

    // CPack's -B puts the package here instead of in the build tree, so an older package can't be
    // picked up, and the folder is removed when the test ends.
    QTemporaryDir packageDir;
    ASSERT_TRUE(packageDir.isValid());
    QString output;
    ASSERT_EQ(
        RunToEnd(
            qEnvironmentVariable("TARNWICK_CPACK"),
            {QStringLiteral("--config"), QDir(build).filePath(QStringLiteral("CPackConfig.cmake")),
             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packageDir.path()},
            output),
        0)
        << output.toStdString();
    const QStringList packages =
        QDir(packageDir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one package must exist, since the steps below look at the first one only.
    ASSERT_EQ(packages.size(), 1) << output.toStdString();

    const QString package = QDir(packageDir.path()).filePath(packages.first());
    // Both programs, each with its manual page, and the dissector where Wireshark loads it.
    ASSERT_EQ(RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package}, output),
              0)
        << output.toStdString();
    // The line break ends the path in the listing. Without it "./usr/bin/tarnwick" would also be
    // found in the line of "./usr/bin/tarnwick-listen", and a missing program would go unnoticed.
    const QString dissector = QStringLiteral("./usr/") +
                              qEnvironmentVariable("TARNWICK_LUA_PLUGIN_DIR") +
                              QStringLiteral("/tarnwick.lua\n");
    for (const QString& installed :
         {QStringLiteral("./usr/bin/tarnwick\n"), QStringLiteral("./usr/bin/tarnwick-listen\n"),
          QStringLiteral("./usr/share/man/man1/tarnwick.1.gz\n"),
          QStringLiteral("./usr/share/man/man1/tarnwick-listen.1.gz\n"), dissector})
        EXPECT_TRUE(output.contains(installed)) << installed.toStdString();
    // --fail-on turns errors and warnings into a nonzero exit code, and --info adds lintian's
    // explanations to the output shown on failure.
    EXPECT_EQ(RunToEnd(lintian,
                       {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                        QStringLiteral("--info"), package},
                       output),
              0)
        << output.toStdString();
}

// `cmake --install` puts the dissector below the prefix it is given, and below DESTDIR, as it
// does every other file, so that a user without root can install it into a folder of their own.
TEST(Packaging, InstallHonoursThePrefixAndDestdir) {
    const QString build = qEnvironmentVariable("TARNWICK_PACKAGE_BUILD_DIR");
    if (build.isEmpty()) GTEST_SKIP() << "this build is not one that is packaged";
    QTemporaryDir destination;
    ASSERT_TRUE(destination.isValid());
    QProcess install;
    // The environment set on a process replaces the inherited one, so it starts as a copy with
    // DESTDIR added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put in front of the absolute prefix: /home/someone/.local becomes <temporary
    // folder>/root/home/someone/.local, so the prefix need not exist on the machine.
    environment.insert(QStringLiteral("DESTDIR"), destination.filePath(QStringLiteral("root")));
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(qEnvironmentVariable("TARNWICK_CMAKE"),
                  {QStringLiteral("--install"), build, QStringLiteral("--prefix"),
                   QStringLiteral("/home/someone/.local")});
    ASSERT_TRUE(install.waitForFinished(120000));
    EXPECT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString installed = destination.filePath(QStringLiteral("root/home/someone/.local/") +
                                                   qEnvironmentVariable("TARNWICK_LUA_PLUGIN_DIR") +
                                                   QStringLiteral("/tarnwick.lua"));
    // Comparing contents shows that the script is installed unchanged, not merely that a file of
    // its name is there.
    EXPECT_EQ(ReadText(installed),
              ReadText(SourceFile(QStringLiteral("src/wireshark/tarnwick.lua"))))
        << installed.toStdString();
    EXPECT_TRUE(QFile::exists(
        destination.filePath(QStringLiteral("root/home/someone/.local/bin/tarnwick-listen"))));
}

}  // namespace
