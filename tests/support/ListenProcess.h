#pragma once
// The terminal program tarnwick-listen, started by a test with a command line, and what it
// writes: each of its two output streams read line by line, as a script would.

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <string>

class ListenProcess {
public:
    // Starts the program with `arguments`; its standard input is an empty pipe that stays open,
    // or the file `input` (a terminal's name, say) when given. With `outputReader`, a shell
    // command, the program's standard output goes through a pipe into that command, whose own
    // output is then what OutputLine reads; the exit status stays the program's.
    explicit ListenProcess(const QStringList& arguments, const QString& input = {},
                           const QString& outputReader = {});
    // Kills the program if it still runs.
    ~ListenProcess();
    ListenProcess(const ListenProcess&) = delete;
    ListenProcess& operator=(const ListenProcess&) = delete;

    // The next line of standard output or standard error, without its line end. Empty when
    // none comes within `timeoutMs`; a last line without a line end counts once the program has
    // ended.
    std::string OutputLine(int timeoutMs = 30000);
    std::string ErrorLine(int timeoutMs = 30000);
    // Reads standard error's first line, "listening on ADDR:PORT", and gives the port; 0 when
    // that line does not come.
    std::uint16_t ListeningPort();

    // Waits for the end; false when the program still runs after `timeoutMs`.
    bool WaitForEnd(int timeoutMs = 30000);
    // After the end: the exit status, or -1 when a signal ended it.
    int ExitStatus() const;
    // After the end: the signal that ended it, or 0.
    int EndSignal() const;
    // Everything not yet read from standard output, after the end.
    std::string RestOfOutput();

    // Sends `signal` to the program (to the shell, with an output reader).
    void Signal(int signal);
    QProcess& Process() { return m_process; }

private:
    std::string LineOf(QProcess::ProcessChannel channel, int timeoutMs);

    QProcess m_process;
};

// The program under test, as the build made it.
QString ListenProgramPath();
// The clients under test that tarnwick-listen runs: `CLIENT HOW HOST PORT` sends records as HOW
// says (tests/clients/record_client.c, built; tests/support/record_client.py).
QString RecordClientPath();
QString RecordClientScript();

// A pseudo-terminal for a program's standard input: the test types into its master side.
class Pseudoterminal {
public:
    Pseudoterminal();

    bool IsOpen() const { return m_master.isOpen(); }
    // The terminal's device, to open as a program's standard input.
    QString DeviceName() const { return m_deviceName; }
    // Types `text` (a line end included where one is wanted).
    bool Type(const std::string& text);

private:
    // The master side, closed with the object.
    QFile m_master;
    QString m_deviceName;
};
