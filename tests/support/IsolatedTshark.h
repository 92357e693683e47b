#pragma once
// tshark run so that the Wireshark dissector under test (src/wireshark/tarnwick.lua, named with
// -X lua_script:) is the only Lua it loads, whatever is installed on the machine: with a home of
// its own (no preferences, no personal plugins) and an empty folder of its own in place of the
// one it loads every user's Lua plugins from. tshark ignores that folder's variable when run by
// root, so for root it runs as the user nobody. A copy of the dissector installed for every user
// can then neither answer for the file under test nor keep it from loading.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class IsolatedTshark {
public:
    // Empty Program() when tshark is not installed.
    IsolatedTshark();

    const QString& Program() const { return m_tshark; }
    // A file in a folder that tshark can read, for the captures it is given.
    QString FilePath(const QString& name) const;
    // The Lua plugin folders tshark names in `tshark -G folders`, one "Name: folder" line each.
    QString PluginFolders();
    // Whether those are this object's own folders (empty), and so -X the only Lua it loads.
    bool LoadsOnlyItsOwnPlugins();

    // Runs tshark with the dissector and `arguments`; gives standard output, and standard error
    // and the exit status in `errors` and `status`.
    QByteArray RunWithDissector(const QStringList& arguments, QByteArray& errors, int& status);
    // The same without the dissector.
    QByteArray Run(const QStringList& arguments, QByteArray& errors, int& status);

private:
    QTemporaryDir m_dir;
    QString m_tshark;
    bool m_asNobody = false;
};
