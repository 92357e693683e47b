/*
 * Runs tshark in a temporary directory that holds its home, its plugin folder and the files it is
 * given. Run builds the environment and starts the process; RunWithDissector adds a fresh copy of
 * the script and goes through Run, and PluginFolders asks through Run as well, so its answer
 * describes the same surroundings that the dissector runs get.
 */
#include "support/IsolatedTshark.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions kReadableByAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

}  // namespace

IsolatedTshark::IsolatedTshark()
    : m_tshark(QStandardPaths::findExecutable(QStringLiteral("tshark"))),
      m_asNobody(geteuid() == 0) {
    QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("home"));
    dir.mkpath(QStringLiteral("plugins"));
    dir.mkpath(QStringLiteral("files"));
    // The empty name stands for the temporary directory itself, which QTemporaryDir makes for its
    // owner alone; unless it is opened too, the user nobody cannot reach the folders below.
    for (const QString& folder :
         {QString(), QStringLiteral("home"), QStringLiteral("plugins"), QStringLiteral("files")})
        QFile::setPermissions(dir.filePath(folder), kReadableByAll);
}

QString IsolatedTshark::FilePath(const QString& name) const {
    return QDir(m_dir.path()).filePath(QStringLiteral("files/") + name);
}

QByteArray IsolatedTshark::Run(const QStringList& arguments, QByteArray& errors, int& status) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir dir(m_dir.path());
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    // This variable would take precedence over HOME and lead tshark to the personal settings of
    // whoever runs the tests.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("WIRESHARK_PLUGIN_DIR"),
                       dir.filePath(QStringLiteral("plugins")));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (m_asNobody) {
        // setpriv replaces itself with tshark, so the exit status or signal seen below is tshark's
        // own.
        process.start(
            QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), m_tshark} +
                arguments);
    } else {
        process.start(m_tshark, arguments);
    }
    if (!process.waitForFinished(120000)) process.kill();
    errors = process.readAllStandardError();
    status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QByteArray IsolatedTshark::RunWithDissector(const QStringList& arguments, QByteArray& errors,
                                            int& status) {
    // A copy tshark can read, made fresh from the file under test for every run.
    const QString dissector = FilePath(QStringLiteral("tarnwick.lua"));
    // QFile::copy does not overwrite, so a copy left from an earlier run would stay in use.
    QFile::remove(dissector);
    QFile::copy(
        qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/src/wireshark/tarnwick.lua"),
        dissector);
    // The copy takes over the source file's permissions, which may keep the user nobody out.
    QFile::setPermissions(dissector,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return Run(
        QStringList{QStringLiteral("-X"), QStringLiteral("lua_script:") + dissector} + arguments,
        errors, status);
}

QString IsolatedTshark::PluginFolders() {
    QByteArray errors;
    int status = 0;
    const QString folders =
        QString::fromUtf8(Run({QStringLiteral("-G"), QStringLiteral("folders")}, errors, status));
    QStringList plugins;
    // simplified() turns the padding between name and folder into one space, the form that
    // LoadsOnlyItsOwnPlugins compares with.
    for (const QString& line : folders.split(u'\n'))
        if (line.contains(QStringLiteral("Lua Plugins"))) plugins << line.simplified();
    return plugins.join(u'\n');
}

bool IsolatedTshark::LoadsOnlyItsOwnPlugins() {
    const QDir dir(m_dir.path());
    // The whole text must match, so a further Lua folder or another order of the two gives false.
    return PluginFolders() ==
           QStringLiteral("Personal Lua Plugins: %1\nGlobal Lua Plugins: %2")
               .arg(dir.filePath(QStringLiteral("home/.local/lib/wireshark/plugins")),
                    dir.filePath(QStringLiteral("plugins")));
}
