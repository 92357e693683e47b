/*
 * Builds the four-field address control: a widget that draws the common frame and dots, four line
 * edits inside it, and an implementation that turns window text and IPM_ messages into calls on
 * the widget. A key goes to the focused field, which edits its own text or asks the widget to move
 * the focus; after an edit the widget limits the number and may advance. The texts of the fields
 * are the address itself, with no second copy to keep in step.
 */
#include "platform/controls/IPAddressControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>

#include "platform/base/PlatformText.h"
#include "platform/controls/LineEditAccessible.h"
#include "platform/windows/AccessibleFactory.h"
#include "platform/windows/QtText.h"
#include "platform/windows/WindowImpl.h"

namespace {

constexpr int kFieldCount = 4;
constexpr int kFieldDigits = 3;
constexpr int kFieldMaximum = 255;

class IPAddressWidget;

class AddressField final : public QLineEdit {
public:
    AddressField(IPAddressWidget* control, int index);

    // The field was entered because the one before it filled up. A user who types an address
    // types the '.' after those digits all the same; that '.' ends the field just left, so it
    // is taken here and goes no further.
    void EnteredByAdvance() { m_enteredByAdvance = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The control's frame shows whether one of its fields has the focus.
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        // Without this, a '.' typed after leaving the field and coming back would still be
        // swallowed.
        m_enteredByAdvance = false;
        QLineEdit::focusOutEvent(event);
        parentWidget()->update();
    }

private:
    IPAddressWidget* m_control;
    int m_index;
    // Set by Edited once the focus has moved here, and cleared by the next key press or the loss
    // of focus, so at most one separator is swallowed.
    bool m_enteredByAdvance = false;
};

class IPAddressWidget final : public QWidget {
public:
    explicit IPAddressWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_InputMethodEnabled, false);
        for (int i = 0; i < kFieldCount; ++i) {
            auto* field = new AddressField(this, i);
            m_fields[i] = field;
            // textEdited comes from the user's edits alone, so SetAddress and SetText neither
            // limit a number nor move the focus. textChanged comes from setText too: filling a
            // blank control with SetAddress sends EN_CHANGE four times.
            QObject::connect(field, &QLineEdit::textEdited, this, [this, i] { Edited(i); });
            QObject::connect(field, &QLineEdit::textChanged, this,
                             [this] { NotifyParent(this, EN_CHANGE); });
        }
        setFocusProxy(m_fields[0]);
        setFocusPolicy(Qt::StrongFocus);
    }

    QLineEdit* Field(int index) const { return m_fields[index]; }

    // Gives field `index` the focus with its whole text selected, or the caret at the start or
    // the end of it.
    enum class Caret { SelectAll, Start, End };
    void EnterField(int index, Caret caret) {
        // Callers rely on this check: Backspace in the empty first field asks for -1 and '.' in
        // the last field asks for 4, and both do nothing.
        if (index < 0 || index >= kFieldCount) return;
        QLineEdit* field = m_fields[index];
        // The focus moves first, with a reason for which QLineEdit selects nothing itself, so the
        // switch below alone decides the selection and the caret.
        field->setFocus(Qt::OtherFocusReason);
        switch (caret) {
            case Caret::SelectAll:
                field->selectAll();
                break;
            case Caret::Start:
                field->setCursorPosition(0);
                break;
            case Caret::End:
                field->setCursorPosition(static_cast<int>(field->text().size()));
                break;
        }
    }

    // The first field takes the top byte: 0x01020304 is shifted by 24, 16, 8 and 0 bits and fills
    // the fields with 1, 2, 3 and 4.
    void SetAddress(DWORD packed) {
        for (int i = 0; i < kFieldCount; ++i)
            m_fields[i]->setText(QString::number((packed >> (8 * (kFieldCount - 1 - i))) & 0xFF));
    }

    // The packed address with blank fields as 0; returns how many fields are not blank.
    int GetAddress(DWORD& packed) const {
        packed = 0;
        int filled = 0;
        for (int i = 0; i < kFieldCount; ++i) {
            const QString text = m_fields[i]->text();
            if (!text.isEmpty()) ++filled;
            // An empty text converts to 0 but still shifts the earlier fields up, so each number
            // keeps its byte. Fields 1, blank, 3 and 4 give 0x01000304 and a count of 3.
            packed = (packed << 8) | static_cast<DWORD>(text.toUInt() & 0xFF);
        }
        return filled;
    }

    void Clear() {
        for (QLineEdit* field : m_fields) field->clear();
    }

    // A field that holds 0 is not blank, so an address of four zeros differs from a cleared
    // control here, though GetAddress packs both as 0.
    bool IsBlank() const {
        for (const QLineEdit* field : m_fields)
            if (!field->text().isEmpty()) return false;
        return true;
    }

protected:
    void resizeEvent(QResizeEvent*) override { LayOut(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        // The focus sits in a field and not in the control, so the frame looks for the focus
        // widget among its descendants.
        if (isAncestorOf(QApplication::focusWidget())) frame.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        for (int i = 0; i + 1 < kFieldCount; ++i) {
            const QRect left = m_fields[i]->geometry();
            // The dot fills the gap that LayOut leaves to the right of a field, so both must use
            // the same m_dotWidth.
            const QRect dot(left.right() + 1, left.top(), m_dotWidth, left.height());
            painter.drawText(dot, Qt::AlignCenter, QStringLiteral("."));
        }
    }

private:
    void LayOut() {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        m_dotWidth = fontMetrics().horizontalAdvance(u'.') + 2;
        const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
        // The three dots are taken off before the rest is shared out. An inner width of 131 with
        // dots of 6 gives (131 - 18) / 4 = 28 for a field, and the odd pixel stays free at the
        // right.
        const int fieldWidth = (inner.width() - (kFieldCount - 1) * m_dotWidth) / kFieldCount;
        int x = inner.left();
        for (QLineEdit* field : m_fields) {
            field->setGeometry(x, inner.top(), fieldWidth, inner.height());
            x += fieldWidth + m_dotWidth;
        }
    }

    // After the user typed into field `index`: too large a number becomes 255, and a field
    // full of digits with the caret at its end hands over to the next one.
    void Edited(int index) {
        QLineEdit* field = m_fields[index];
        // setText does not emit textEdited, so this does not call Edited again. It also puts the
        // caret at the end: typing 999 becomes 255 and still passes the test below.
        if (field->text().toInt() > kFieldMaximum) field->setText(QString::number(kFieldMaximum));
        // The caret has to be at the end, so that correcting a number does not throw the user out
        // of the field: 2 typed between the digits of 15 gives 125 with the caret at 2, and the
        // focus stays.
        if (field->text().size() == kFieldDigits && field->cursorPosition() == kFieldDigits &&
            !field->hasSelectedText() && index + 1 < kFieldCount) {
            EnterField(index + 1, Caret::SelectAll);
            m_fields[index + 1]->EnteredByAdvance();
        }
    }

    std::array<AddressField*, kFieldCount> m_fields{};
    int m_dotWidth = 0;
};

AddressField::AddressField(IPAddressWidget* control, int index)
    : QLineEdit(control), m_control(control), m_index(index) {
    setFrame(false);
    // The control's frame draws the background; the fields only hold the digits.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    setAlignment(Qt::AlignCenter);
    setMaxLength(kFieldDigits);
    // The pattern accepts an empty text, so a field can be blank, and also 256 to 999, which
    // Edited brings down to 255.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    // The control is one tab stop: the first field takes the focus from Tab, the others only
    // from a click or from the neighbouring fields.
    setFocusPolicy(index == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    CString name;
    name.Format(AfxLoadString(AFX_IDS_ADDRESS_FIELD).View(), index + 1);
    setAccessibleName(ToQString(name));
}

// Tests the key in a fixed order: moves to a neighbouring field, then keys left to QLineEdit, then
// separators, then digits. Any other printable character is dropped.
void AddressField::keyPressEvent(QKeyEvent* event) {
    using Caret = IPAddressWidget::Caret;
    // Shift and the keypad flag are ignored, so digits of the numeric keypad count as plain. Ctrl,
    // Alt and the like make a key a shortcut, which is left to QLineEdit.
    const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
    const QString typed = event->text();
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().size() && !hasSelectedText();
    // Read and cleared ahead of every branch, so the flag covers just the first key after the
    // advance.
    const bool enteredByAdvance = std::exchange(m_enteredByAdvance, false);
    if (plain && event->key() == Qt::Key_Backspace && text().isEmpty()) {
        m_control->EnterField(m_index - 1, Caret::End);
        return;
    }
    if (plain && event->key() == Qt::Key_Left && atStart && m_index > 0) {
        m_control->EnterField(m_index - 1, Caret::End);
        return;
    }
    if (plain && event->key() == Qt::Key_Right && atEnd && m_index + 1 < kFieldCount) {
        m_control->EnterField(m_index + 1, Caret::Start);
        return;
    }
    if (!plain || typed.size() != 1 || !typed[0].isPrint()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar unit = typed[0];
    if (unit == u'.' || unit == u' ') {
        // Typing 127.0 shows why the flag is needed: the 7 advances, and the '.' that follows
        // would skip the second field if it still held an old number. In an empty field a
        // separator does nothing, so a doubled '.' skips no field.
        if (!text().isEmpty() && !enteredByAdvance)
            m_control->EnterField(m_index + 1, Caret::SelectAll);
        return;
    }
    if (unit < u'0' || unit > u'9') return;
    if (text().size() == kFieldDigits && atEnd && m_index + 1 < kFieldCount) {
        // A full field passes the digit on to the next one.
        m_control->EnterField(m_index + 1, Caret::SelectAll);
        // EnterField has selected the next field's text, so the digit replaces the old number
        // there. The selection also makes atEnd false in that field, so a full one does not pass
        // the digit on again. In the last field the digit goes to QLineEdit, where the maximum
        // length refuses it.
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), typed);
        QCoreApplication::sendEvent(m_control->Field(m_index + 1), &forwarded);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

class IPAddressImpl final : public WindowImpl {
public:
    IPAddressImpl(const DialogItemTemplate& item, IPAddressWidget* control)
        : WindowImpl(item.id, item.style, item.exStyle), m_control(control) {}

    // The address as dotted text, blank fields as 0.
    CString GetText() const override {
        // Goes through GetAddress and ignores its count, so a control with blank fields still
        // reads as four numbers.
        DWORD packed = 0;
        m_control->GetAddress(packed);
        CString text;
        text.Format(u"%d.%d.%d.%d", static_cast<int>(packed >> 24),
                    static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                    static_cast<int>(packed & 0xFF));
        return text;
    }
    void SetText(const CString& text) override {
        const QStringList parts = ToQString(text).split(u'.');
        for (int i = 0; i < kFieldCount; ++i) {
            // Fields without a valid part are blanked and parts after the fourth are ignored:
            // "1.300.x" gives 1, 255, blank, blank.
            const QString part = i < parts.size() ? parts[i].trimmed() : QString();
            bool number = false;
            const uint value = part.toUInt(&number);
            m_control->Field(i)->setText(
                number ? QString::number(std::min<uint>(value, kFieldMaximum)) : QString());
        }
    }

    LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case IPM_SETADDRESS:
                m_control->SetAddress(static_cast<DWORD>(lParam));
                return 1;
            case IPM_GETADDRESS: {
                DWORD packed = 0;
                const int filled = m_control->GetAddress(packed);
                // A null lParam skips the write, and the count is returned all the same.
                if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = packed;
                return filled;
            }
            case IPM_CLEARADDRESS:
                m_control->Clear();
                return 0;
            case IPM_ISBLANK:
                return m_control->IsBlank() ? 1 : 0;
            default:
                return WindowImpl::Proc(window, message, wParam, lParam);
        }
    }

private:
    IPAddressWidget* m_control;
};

}  // namespace

QWidget* CreateIPAddressControl(const DialogItemTemplate& item, QWidget* parent) {
    // The control is a named group of four fields, so that entering any of them is announced
    // with the control's name.
    InstallAccessibleFor<IPAddressWidget, QAccessibleWidget, QAccessible::Grouping>();
    InstallLineEditAccessibility();
    auto* control = new IPAddressWidget(parent);
    // The implementation keeps a plain pointer to the widget, so the widget is created first; it
    // belongs to its Qt parent.
    SetWindowImpl(control, std::make_unique<IPAddressImpl>(item, control));
    return control;
}
