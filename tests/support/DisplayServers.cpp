/*
 * Starts each server as a child process of the test and returns from its constructor once the
 * server is usable or has failed. Every constructor goes through the shared Start and then waits
 * for whatever sign that program gives: a socket that accepts connections, a line on standard
 * output, or a property on the root window. Failures end in Fail, whose non-empty reason is what
 * makes Running() false, so a caller checks that before using AddTo to point a client at the
 * server. Openbox needs a VirtualX that is already running.
 */
#include "support/DisplayServers.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <cstring>

#include "support/HelperProcess.h"

namespace {

// Bounds each wait separately, so starting the process and becoming ready may take this long each.
constexpr int kStartTimeoutMs = 30000;
// A fixed name does not clash between tests, since each weston has a runtime directory of its own.
const QString kWestonSocket = QStringLiteral("wayland-tarnwick-test");

// Whether something accepts connections on the Unix socket at `path`.
bool Answers(const QString& path) {
    // The path must leave room for the terminating zero that the zeroed address supplies: where
    // sun_path holds 108 bytes, 107 still fit and 108 are refused.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting proves more than the socket file's existence, because a file nobody listens on
    // refuses.
    const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

}  // namespace

DisplayServer::~DisplayServer() {
    if (m_process.state() == QProcess::NotRunning) return;
    // Asks politely first so the server can tidy up, and kills it only after ten seconds without
    // an end.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool DisplayServer::Start(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        Fail(program + QStringLiteral(" is not installed"));
        return false;
    }
    m_process.setProcessEnvironment(environment);
    m_process.start(path, arguments);
    // Success here means only that the program was launched; each constructor checks readiness
    // itself.
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        Fail(program + QStringLiteral(" did not start: ") + m_process.errorString());
        return false;
    }
    return true;
}

QString DisplayServer::ReadyLine() {
    return ReadLine(m_process, kStartTimeoutMs).trimmed();
}

void DisplayServer::Fail(const QString& why) {
    m_whyNot = why;
    // The process is ended before its error output is read, so the reason includes everything it
    // wrote, in brackets after `why`.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    const QByteArray errors = m_process.readAllStandardError().trimmed();
    if (!errors.isEmpty()) m_whyNot += QStringLiteral(" (") + QString::fromLocal8Bit(errors) + u')';
}

HeadlessWeston::HeadlessWeston() {
    if (!m_runtimeDir.isValid() ||
        !QFile::setPermissions(m_runtimeDir.path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        Fail(QStringLiteral("no runtime directory for weston"));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    // Keeps the session the test itself runs in out of weston's sight.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (!Start(QStringLiteral("weston"),
               {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--no-config"),
                QStringLiteral("--socket=") + kWestonSocket, QStringLiteral("--idle-time=0"),
                QStringLiteral("--width=1024"), QStringLiteral("--height=768")},
               environment))
        return;
    // weston says nothing on standard output when it is ready; its socket answers then.
    const QString socket = m_runtimeDir.filePath(kWestonSocket);
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!Answers(socket)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            Fail(QStringLiteral("weston did not come up"));
            return;
        }
        // Serves as the pause between attempts, is cut short if weston ends, and lets QProcess
        // notice that end without an event loop.
        m_process.waitForFinished(50);
    }
}

void HeadlessWeston::AddTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    // A bare socket name is looked up in XDG_RUNTIME_DIR, so a client needs both variables.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kWestonSocket);
}

VirtualX::VirtualX() {
    if (!Start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1024x768x24")},
               QProcessEnvironment::systemEnvironment()))
        return;
    const QString number = ReadyLine();
    bool isNumber = false;
    // Only the check matters; the text itself is kept, so "5" becomes ":5". An empty line fails
    // here too.
    number.toInt(&isNumber);
    if (!isNumber) {
        Fail(QStringLiteral("Xvfb did not come up"));
        return;
    }
    m_display = u':' + number;
}

void VirtualX::AddTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("DISPLAY"), m_display);
}

Openbox::Openbox(const VirtualX& x) {
    if (!x.Running()) {
        Fail(QStringLiteral("no X server for openbox"));
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    x.AddTo(environment);
    // Copies the one variable clients need, so `x` is not referred to after construction.
    m_display.insert(QStringLiteral("DISPLAY"), environment.value(QStringLiteral("DISPLAY")));
    if (!Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, environment)) return;
    // openbox says nothing when it is ready; it names itself on the root window then.
    QDeadlineTimer deadline(kStartTimeoutMs);
    for (;;) {
        // The property has to be asked for afresh each round; xprop prints "window id" only once
        // it is set.
        QProcess xprop;
        xprop.setProcessEnvironment(environment);
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (xprop.waitForFinished(kStartTimeoutMs) &&
            xprop.readAllStandardOutput().contains("window id"))
            return;
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            Fail(QStringLiteral("openbox did not come up"));
            return;
        }
        m_process.waitForFinished(50);
    }
}

void Openbox::AddTo(QProcessEnvironment& environment) const {
    environment.insert(m_display);
}

PrivateSessionBus::PrivateSessionBus() {
    // Without forking, the daemon stays the process that the destructor ends.
    if (!Start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
               QProcessEnvironment::systemEnvironment()))
        return;
    m_address = ReadyLine();
    if (m_address.isEmpty()) Fail(QStringLiteral("dbus-daemon did not come up"));
}

void PrivateSessionBus::AddTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
}
