#include "platform/controls/FocusSelection.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class FocusSelection final : public QObject {
public:
    explicit FocusSelection(QLineEdit* field) : QObject(field), m_field(field) {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_field || event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::ShortcutFocusReason)
            return false;
        // The field takes the focus as from any other cause, which selects nothing; the focus
        // is announced once this event has been handled, and the selection follows.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_field, &plain);
        if (!m_field->hasSelectedText() && m_field->inputMask().isEmpty()) {
            QPointer<QLineEdit> field = m_field;
            QMetaObject::invokeMethod(
                m_field,
                [field] {
                    if (field && field->hasFocus() && !field->hasSelectedText()) field->selectAll();
                },
                Qt::QueuedConnection);
        }
        return true;
    }

private:
    QLineEdit* m_field;
};

}  // namespace

void SelectAllAfterFocus(QLineEdit* field) {
    new FocusSelection(field);
}
