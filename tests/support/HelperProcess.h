#pragma once
// Starting the helper programs of tests/helpers and reading what they print.

#include <QProcess>
#include <QString>

// The path of the helper program `name`, built beside the test programs.
QString HelperPath(const QString& name);
// The next line that `process` prints, without its line end; empty when none comes within
// `timeoutMs` or the process ends first.
QString ReadLine(QProcess& process, int timeoutMs = 30000);
// Lets only its owner into `directory`, as the single-instance guard asks of a runtime
// directory; false when that cannot be done.
bool MakeOwnerOnly(const QString& directory);
// Waits for `process` to end; false when it is still running after `timeoutMs`.
bool WaitForEnd(QProcess& process, int timeoutMs = 30000);
