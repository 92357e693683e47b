#pragma once
// Driving modal windows from a test: the test's steps run inside the window's own modal loop,
// as the user's actions do.

#include <functional>

class Dialog;
class QWidget;

// Calls `action` once from the running event loop as soon as `condition` holds (checked every
// few milliseconds). Gives up with a test failure after `timeoutMs`.
void RunWhen(std::function<bool()> condition, std::function<void()> action, int timeoutMs = 30000);

// Runs dialog.DoModal() and, once its window is shown and active, `script` with that window,
// inside the modal loop. The script is expected to end the dialog; if it is still open when the
// script returns, that is a test failure and the dialog is ended with kDriverEndedDialog.
// Returns DoModal's result.
inline constexpr int kDriverEndedDialog = -2;
int RunModal(Dialog& dialog, const std::function<void(QWidget* window)>& script);

// The modal window open now (the newest one), or nullptr.
QWidget* ActiveModalWindow();
// The control `id` of the dialog window `window`, or nullptr.
QWidget* DialogControl(QWidget* window, int id);
