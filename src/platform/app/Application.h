#pragma once
// The application object: one per process, constructed statically, whose InitInstance the
// entry point calls once on the main thread after the toolkit has started.

#include <QString>
#include <QUrl>
#include <string>
#include <vector>

class Application {
public:
    // `name`: the application's name; empty takes the executable's file name without its
    // directory and extension.
    explicit Application(const QString& name = QString());
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up of the program; returning false ends it without an event loop. The base registers
    // the program for restart when m_registerForRestart asks for it and a session manager is
    // there, and always returns true.
    virtual bool InitInstance();
    // Runs after InitInstance; its result is the process's exit code. The base saves nothing.
    virtual int ExitInstance();
    // The help command, which F1 in any dialog asks for: asks the desktop to show HelpAddress
    // (its URL handler, which gives a man: address to the help viewer), or tells the user that
    // help could not be started when nothing on the desktop takes the address.
    virtual void OnHelp();

    // The application's name, also the title of its message boxes.
    const QString& AppName() const { return m_appName; }
    // What OnHelp opens: the manual page man:<page>(1), of the page SetManualPage names or,
    // without one, of the executable's file name. Set by StartApplication.
    const QUrl& HelpAddress() const { return m_helpAddress; }
    // The program's manual page, when it may run under another file name. Set before
    // StartApplication runs.
    void SetManualPage(const QString& page) { m_manualPage = page; }
    // The application's identity on the desktop: the name of its desktop entry without
    // ".desktop", by which docks and task switchers match its windows to the entry and its icon.
    // Set before StartApplication runs; empty leaves the toolkit's own guess.
    const QString& DesktopEntry() const { return m_desktopEntry; }
    void SetDesktopEntry(const QString& entry) { m_desktopEntry = entry; }

protected:
    // Asks for registration with the desktop's session manager, so that a restored session
    // starts the program again.
    bool m_registerForRestart = false;

private:
    friend void StartApplication(int argc, char** argv);

    QString m_appName;
    QString m_manualPage;
    QUrl m_helpAddress;
    QString m_desktopEntry;
    // The arguments of this run after the program's name, as given; only the restart
    // registration uses them.
    std::vector<std::string> m_arguments;
};

// The one application object, or nullptr before it is constructed.
Application* CurrentApplication();
// The platform's start-up, once the toolkit runs: records the application name (unless one was
// given), the help address and the command line on the application object, and makes the
// name the toolkit's application name, which message boxes show as their title, and the desktop
// entry, when given, the toolkit's desktop file name. Then switches the program's resources and
// the toolkit's texts to the user's language (LoadLanguage).
void StartApplication(int argc, char** argv);
// The entry that the program's main() hands over to. Switches the program's texts to the user's
// language (LoadResourceLanguage), so that a notice that no window system can be used speaks
// it too; starts the toolkit with the program's name only, so that no argument changes what the
// program does, on the window system PlatformListFor chooses for this session; runs
// StartApplication and then the application object's InitInstance, after which no event loop runs;
// returns ExitInstance's result as the exit code. Without an application object it returns -1.
int RunApplication(int argc, char** argv);
