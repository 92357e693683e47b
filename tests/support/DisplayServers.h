#pragma once
// Window systems and a session bus of a test's own, each a process that ends with the object:
// a headless Wayland compositor (weston), a virtual X server (Xvfb) with a window manager
// (openbox) and a D-Bus session bus.
// Where one cannot start (not installed, or refused), it says why, for the test to skip.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class DisplayServer {
public:
    virtual ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    bool Running() const { return m_whyNot.isEmpty(); }
    // Why it is not running; empty while it runs.
    const QString& WhyNot() const { return m_whyNot; }
    // Adds to `environment` what a client needs to reach it.
    virtual void AddTo(QProcessEnvironment& environment) const = 0;

protected:
    DisplayServer() = default;
    // Starts `program` with `arguments`; false (with WhyNot) when it is not installed or ends
    // before it is ready.
    bool Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);
    // The first line the server prints on standard output, once it is ready; empty when it ends
    // first or prints nothing for long.
    QString ReadyLine();
    void Fail(const QString& why);

    QProcess m_process;
    QString m_whyNot;
};

// weston with its headless back end in a runtime directory of its own.
class HeadlessWeston final : public DisplayServer {
public:
    HeadlessWeston();
    void AddTo(QProcessEnvironment& environment) const override;

private:
    QTemporaryDir m_runtimeDir;
};

// Xvfb on a display number it picks itself; listens on no network.
class VirtualX final : public DisplayServer {
public:
    VirtualX();
    void AddTo(QProcessEnvironment& environment) const override;

private:
    QString m_display;
};

// openbox managing the windows of an X server, with its configuration as Debian installs it.
class Openbox final : public DisplayServer {
public:
    explicit Openbox(const VirtualX& x);
    void AddTo(QProcessEnvironment& environment) const override;

private:
    QProcessEnvironment m_display;
};

// A D-Bus session bus of its own.
class PrivateSessionBus final : public DisplayServer {
public:
    PrivateSessionBus();
    void AddTo(QProcessEnvironment& environment) const override;
    const QString& Address() const { return m_address; }

private:
    QString m_address;
};
