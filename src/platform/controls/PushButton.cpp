#include "platform/controls/PushButton.h"

#include <QKeyEvent>
#include <QPushButton>
#include <memory>

#include "platform/base/ResourceModule.h"
#include "platform/windows/QtText.h"
#include "platform/windows/WindowImpl.h"

namespace {

class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

class PushButtonImpl final : public WindowImpl {
public:
    PushButtonImpl(const DialogItemTemplate& item, QPushButton* button)
        : WindowImpl(item.id, item.style, item.exStyle), m_button(button) {}
    CString GetText() const override { return ToCString(m_button->text()); }
    void SetText(const CString& text) override { m_button->setText(ToQString(text)); }

private:
    QPushButton* m_button;
};

}  // namespace

QWidget* CreatePushButton(const DialogItemTemplate& item, QWidget* parent) {
    auto* button = new PushButton(ToQString(AfxLoadString(item.text)), parent);
    // Enter on a focused button is handled above; otherwise it goes to the dialog.
    button->setAutoDefault(false);
    button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    SetWindowImpl(button, std::make_unique<PushButtonImpl>(item, button));
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { NotifyParent(button, BN_CLICKED); });
    return button;
}
