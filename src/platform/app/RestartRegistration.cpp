/*
 * Builds the restart command once, at registration, and hands it over each time the session
 * manager asks the program to save its state.
 */
#include "platform/app/RestartRegistration.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStringList>
#include <QUuid>

void RegisterForRestart(const std::vector<std::string>& arguments) {
    // The cast gives null without an application object or with one that has no GUI.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A session id is only assigned by a session manager that the toolkit is connected to.
    if (!application || application->sessionId().isEmpty()) return;

    QStringList command{QCoreApplication::applicationFilePath()};
    for (const std::string& argument : arguments) command << QString::fromLocal8Bit(argument);
    command << QStringLiteral("--restart-marker=") +
                   QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // The command is captured by value because the signal arrives after this function has
    // returned.
    QObject::connect(application, &QGuiApplication::saveStateRequest, application,
                     [command](QSessionManager& manager) {
                         manager.setRestartCommand(command);
                         manager.setRestartHint(QSessionManager::RestartIfRunning);
                     });
}
