/*
 * Runs test steps inside a modal loop by polling with a timer. RunModal schedules its step first
 * and then blocks in DoModal, whose event loop fires the timer that runs the script.
 */
#include "support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogWindow.h"
#include "support/ScriptedUser.h"

void RunWhen(std::function<bool()> condition, std::function<void()> action, int timeoutMs) {
    // Has no parent; it deletes itself on either way out, whether the condition held or time ran
    // out.
    auto* timer = new QTimer();
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, condition, action] {
        if (condition()) {
            // Stopped before the action runs, since an action that runs events itself would
            // otherwise let the timer fire again and repeat the step.
            timer->stop();
            timer->deleteLater();
            action();
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the condition for a scripted step never held";
        }
    });
    timer->start(5);
}

int RunModal(Dialog& dialog, const std::function<void(QWidget* window)>& script) {
    // The window may not exist until DoModal creates it, so both null and hidden count as not
    // ready.
    RunWhen([&dialog] { return dialog.Window() && dialog.Window()->isVisible(); },
            [&dialog, script] {
                QWidget* window = dialog.Window();
                RunEventsUntil([window] { return window->isActiveWindow(); });
                script(window);
                if (!dialog.IsEnding()) {
                    ADD_FAILURE() << "the script left the dialog open";
                    // Without this DoModal would not return and the test would hang instead of
                    // failing.
                    dialog.EndDialog(kDriverEndedDialog);
                }
            });
    return dialog.DoModal();
}

QWidget* ActiveModalWindow() {
    return QApplication::activeModalWidget();
}

QWidget* DialogControl(QWidget* window, int id) {
    const auto* dialogWindow = dynamic_cast<const DialogWindow*>(window);
    return dialogWindow ? dialogWindow->Control(id) : nullptr;
}
