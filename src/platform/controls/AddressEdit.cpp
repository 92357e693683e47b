/*
 * Four line edits side by side act as one IPv4 address control, with the dots painted between
 * them. Typing reaches AddressField::keyPressEvent, which handles moves between fields and filters
 * characters; what the line edit accepts comes back through textEdited to AddressEdit::Edited,
 * which caps the value and moves on from a full field. Both move the focus through EnterField. The
 * fields' texts are the only store of the address: SetAddress writes them, and GetAddress packs
 * them anew with the first field in the top byte.
 */
#include "platform/controls/AddressEdit.h"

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
#include <utility>

#include "platform/base/PlatformText.h"
#include "platform/controls/FocusSelection.h"
#include "platform/controls/LineEditAccessible.h"
#include "platform/windows/AccessibleFactory.h"
#include "platform/windows/QtText.h"

namespace {

constexpr int kFieldDigits = 3;
// Three digits reach 999, so the length limit alone does not keep a field within a byte; Edited
// caps it.
constexpr int kFieldMaximum = 255;

}  // namespace

class AddressField final : public QLineEdit {
public:
    AddressField(AddressEdit* control, int index);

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
        // Without this, a field left and clicked again later could swallow the first '.' typed in
        // it.
        m_enteredByAdvance = false;
        QLineEdit::focusOutEvent(event);
        parentWidget()->update();
    }

private:
    AddressEdit* m_control;
    int m_index;
    bool m_enteredByAdvance = false;
};

AddressField::AddressField(AddressEdit* control, int index)
    : QLineEdit(control), m_control(control), m_index(index) {
    setFrame(false);
    // The control's frame draws the background; the fields only hold the digits.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    setAlignment(Qt::AlignCenter);
    setMaxLength(kFieldDigits);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    // The control is one tab stop: the first field takes the focus from Tab, the others only
    // from a click or from the neighbouring fields.
    setFocusPolicy(index == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    SelectAllAfterFocus(this);
    setAccessibleName(ToQString(LoadText(PlatformTextId::AddressField))
                          .replace(QStringLiteral("%d"), QString::number(index + 1)));
}

// Handles the keys that cross a field's border first, then leaves editing keys to QLineEdit and
// filters the rest. For "192.1." in a blank control, the 2 fills the first field and Edited moves
// on, the '.' is swallowed, the 1 goes into the second field, and the next '.' moves to the third.
void AddressField::keyPressEvent(QKeyEvent* event) {
    using Caret = AddressEdit::Caret;
    // Shift and the keypad leave a key plain; combinations with Ctrl, such as copy and paste, go
    // to QLineEdit.
    const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
    const QString typed = event->text();
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().size() && !hasSelectedText();
    // Any key press ends the state, so just the first key after an automatic move can be a
    // swallowed '.'.
    const bool enteredByAdvance = std::exchange(m_enteredByAdvance, false);
    if (plain && event->key() == Qt::Key_Backspace && text().isEmpty()) {
        m_control->EnterField(m_index - 1, Caret::End);
        return;
    }
    if (plain && event->key() == Qt::Key_Left && atStart && m_index > 0) {
        m_control->EnterField(m_index - 1, Caret::End);
        return;
    }
    if (plain && event->key() == Qt::Key_Right && atEnd && m_index + 1 < AddressEdit::kFieldCount) {
        m_control->EnterField(m_index + 1, Caret::Start);
        return;
    }
    if (!plain || typed.size() != 1 || !typed[0].isPrint()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar unit = typed[0];
    if (unit == u'.' || unit == u' ') {
        // A '.' in an empty field does nothing, so "1.." typed into a blank control stops at the
        // second field.
        if (!text().isEmpty() && !enteredByAdvance)
            m_control->EnterField(m_index + 1, Caret::SelectAll);
        return;
    }
    if (unit < u'0' || unit > u'9') return;
    if (text().size() == kFieldDigits && atEnd && m_index + 1 < AddressEdit::kFieldCount) {
        // A full field passes the digit on to the next one.
        m_control->EnterField(m_index + 1, Caret::SelectAll);
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), typed);
        // EnterField has just selected the next field's text, so the digit replaces it; a full
        // field without the selection would pass the digit on again.
        QCoreApplication::sendEvent(m_control->m_fields[m_index + 1], &forwarded);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

AddressEdit::AddressEdit(QWidget* parent) : QWidget(parent) {
    // The control is a named group of four fields, so that entering any of them is announced
    // with the control's name.
    InstallAccessibleFor<AddressEdit, QAccessibleWidget, QAccessible::Grouping>();
    InstallLineEditAccessibility();
    setAttribute(Qt::WA_InputMethodEnabled, false);
    for (int i = 0; i < kFieldCount; ++i) {
        auto* field = new AddressField(this, i);
        m_fields[i] = field;
        // textEdited fires for the user's edits but not for setText, so SetAddress moves no focus
        // and the cap in Edited does not call Edited again.
        QObject::connect(field, &QLineEdit::textEdited, this, [this, i] { Edited(i); });
    }
    setFocusProxy(m_fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

void AddressEdit::SetAddress(std::uint32_t packed) {
    // Field 0 takes bits 24 to 31: 0xC0A80105 gives 192, 168, 1 and 5.
    for (int i = 0; i < kFieldCount; ++i)
        m_fields[i]->setText(QString::number((packed >> (8 * (kFieldCount - 1 - i))) & 0xFF));
}

void AddressEdit::SetAddress(std::uint8_t field0, std::uint8_t field1, std::uint8_t field2,
                             std::uint8_t field3) {
    SetAddress(std::uint32_t{field0} << 24 | std::uint32_t{field1} << 16 |
               std::uint32_t{field2} << 8 | field3);
}

// Returns how many fields hold text. An empty field counts as 0 in `packed`: "10", "", "", "1"
// gives 0x0A000001 and 2, and the count tells a blank control from 0.0.0.0.
int AddressEdit::GetAddress(std::uint32_t& packed) const {
    packed = 0;
    int filled = 0;
    for (const QLineEdit* field : m_fields) {
        const QString text = field->text();
        if (!text.isEmpty()) ++filled;
        packed = (packed << 8) | (text.toUInt() & 0xFF);
    }
    return filled;
}

int AddressEdit::GetAddress(std::uint8_t& field0, std::uint8_t& field1, std::uint8_t& field2,
                            std::uint8_t& field3) const {
    std::uint32_t packed = 0;
    const int filled = GetAddress(packed);
    field0 = static_cast<std::uint8_t>(packed >> 24);
    field1 = static_cast<std::uint8_t>(packed >> 16);
    field2 = static_cast<std::uint8_t>(packed >> 8);
    field3 = static_cast<std::uint8_t>(packed);
    return filled;
}

void AddressEdit::ClearAddress() {
    for (QLineEdit* field : m_fields) field->clear();
}

bool AddressEdit::IsBlank() const {
    for (const QLineEdit* field : m_fields)
        if (!field->text().isEmpty()) return false;
    return true;
}

QString AddressEdit::Text() const {
    std::uint8_t field[4];
    GetAddress(field[0], field[1], field[2], field[3]);
    return QStringLiteral("%1.%2.%3.%4").arg(field[0]).arg(field[1]).arg(field[2]).arg(field[3]);
}

void AddressEdit::EnterField(int index, Caret caret) {
    // Lets a caller pass a neighbour's index unchecked; past either end the focus stays where it
    // is.
    if (index < 0 || index >= kFieldCount) return;
    QLineEdit* field = m_fields[index];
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

void AddressEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // Focus in any field lights up the whole frame; the fields' focus events ask for the repaint.
    if (isAncestorOf(QApplication::focusWidget())) frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    for (int i = 0; i + 1 < kFieldCount; ++i) {
        const QRect left = m_fields[i]->geometry();
        const QRect dot(left.right() + 1, left.top(), m_dotWidth, left.height());
        painter.drawText(dot, Qt::AlignCenter, QStringLiteral("."));
    }
}

void AddressEdit::LayOut() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    m_dotWidth = fontMetrics().horizontalAdvance(u'.') + 2;
    const QRect inner = rect().adjusted(frame, frame, -frame, -frame);
    // An inner width of 196 and dots of 5 give (196 - 15) / 4 = 45 each; the odd pixel stays free
    // at the right.
    const int fieldWidth = (inner.width() - (kFieldCount - 1) * m_dotWidth) / kFieldCount;
    int x = inner.left();
    for (QLineEdit* field : m_fields) {
        field->setGeometry(x, inner.top(), fieldWidth, inner.height());
        x += fieldWidth + m_dotWidth;
    }
}

void AddressEdit::Edited(int index) {
    QLineEdit* field = m_fields[index];
    // 999 becomes 255. setText leaves the caret at the end, so a capped field also meets the test
    // below and moves on.
    if (field->text().toInt() > kFieldMaximum) field->setText(QString::number(kFieldMaximum));
    // With the caret before the end the user is still changing digits inside the field, so the
    // focus stays.
    if (field->text().size() == kFieldDigits && field->cursorPosition() == kFieldDigits &&
        !field->hasSelectedText() && index + 1 < kFieldCount) {
        EnterField(index + 1, Caret::SelectAll);
        m_fields[index + 1]->EnteredByAdvance();
    }
}
