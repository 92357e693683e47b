/*
 * Finds helper programs beside the test program, reads their output by lines and waits for their
 * end, with time limits on the waits.
 */
#include "support/HelperProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

QString HelperPath(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString ReadLine(QProcess& process, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        if (deadline.hasExpired()) return {};
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // A failed wait may still have left a whole line in the buffer, which comes before the
            // unfinished rest.
            if (process.canReadLine()) break;
            // The process ended: what is left without a line end is its last line.
            if (process.state() == QProcess::NotRunning)
                return QString::fromUtf8(process.readAll());
        }
    }
    // Drops only the line feed, which canReadLine has promised is there.
    return QString::fromUtf8(process.readLine()).chopped(1);
}

bool WaitForEnd(QProcess& process, int timeoutMs) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

bool MakeOwnerOnly(const QString& directory) {
    return QFile::setPermissions(
        directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
