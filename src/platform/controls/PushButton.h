#pragma once
// A dialog's push button: a click, Space, or Enter while it has the focus clicks it; Enter
// elsewhere goes to the dialog.

#include <QPushButton>

class PushButton final : public QPushButton {
public:
    PushButton(const QString& text, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
