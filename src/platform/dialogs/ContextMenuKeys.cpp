/*
 * Turns Shift+F10 and the Menu key into a context menu request for the control that has the focus.
 * One event filter watches two objects: the frame, where unused key presses arrive, and its native
 * window, which sees the window system's events first. What it notes at the native window decides
 * whether the Menu key still needs a request once it reaches the frame.
 */
#include "platform/dialogs/ContextMenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

class ContextMenuKeys final : public QObject {
public:
    explicit ContextMenuKeys(QWidget* frame) : QObject(frame), m_frame(frame) {
        frame->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_frame) return FrameEvent(*event);
        if (watched == m_frame->windowHandle()) WindowSystemEvent(*event);
        return false;
    }

private:
    // Key presses reach the frame when the focused control has not used them.
    bool FrameEvent(const QEvent& event) {
        // The window system's events reach the native window before any control.
        if (event.type() == QEvent::Show) {
            // The native window exists by the time the frame is shown. Installing the same filter
            // again on a later show does not make it run twice.
            if (QWindow* window = m_frame->windowHandle()) window->installEventFilter(this);
            return false;
        }
        if (event.type() != QEvent::KeyPress) return false;
        const auto& key = static_cast<const QKeyEvent&>(event);
        // The keypad flag is dropped because the modifiers are compared for equality below.
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        const bool shiftF10 = key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
        const bool menuKey =
            key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier && !m_menuKeyAnswered;
        if (!shiftF10 && !menuKey) return false;
        RequestContextMenu();
        return true;
    }

    void WindowSystemEvent(const QEvent& event) {
        if (event.type() == QEvent::ContextMenu) {
            m_windowSystemAsked = static_cast<const QContextMenuEvent&>(event).reason() ==
                                  QContextMenuEvent::Keyboard;
        } else if (event.type() == QEvent::KeyPress) {
            // A keyboard request followed by the Menu key sets this, and the frame then lets that
            // key pass. The next key press sets it anew, so one request answers one key.
            m_menuKeyAnswered =
                m_windowSystemAsked && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Menu;
            m_windowSystemAsked = false;
        }
    }

    void RequestContextMenu() {
        QWidget* focus = m_frame->focusWidget();
        // Without a focused control inside the frame, the frame itself is asked.
        if (!focus || !m_frame->isAncestorOf(focus)) focus = m_frame;
        const QPoint at = focus->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &request);
    }

    QWidget* m_frame;
    bool m_windowSystemAsked = false;  // the last event from the window system was such a request
    bool m_menuKeyAnswered = false;    // the key being delivered followed such a request
};

}  // namespace

void HandleContextMenuKeys(QWidget* frame) {
    // The frame is the QObject parent and deletes the filter.
    new ContextMenuKeys(frame);
}
