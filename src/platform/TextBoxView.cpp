/*
 * Wraps a read-only, unwrapped Qt text edit behind the TextBoxView interface, with each scroll bar
 * fixed as shown or hidden when it is made. Callers replace the whole text and then select by
 * position, since setting a text resets the cursor.
 */
#include "platform/TextBoxView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextCursor>

namespace {

class PlainTextBoxView final : public TextBoxView {
public:
    PlainTextBoxView(QWidget* parent, bool vertical, bool horizontal)
        : m_edit(new QPlainTextEdit(parent)) {
        m_edit->setReadOnly(true);
        m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit->setTabChangesFocus(true);
        m_edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
        m_edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    }
    QWidget* Widget() const override { return m_edit; }
    void SetText(const std::u16string& text) override {
        m_edit->setPlainText(QString::fromStdU16String(text));
    }
    void SetSelection(std::size_t start, std::size_t end) override {
        QTextCursor cursor = m_edit->textCursor();
        // The count includes the document's closing paragraph separator: "abc" counts 4, so the
        // last valid position is 3.
        const int length = cursor.document()->characterCount() - 1;
        cursor.setPosition(static_cast<int>(std::min<std::size_t>(start, length)));
        // Clamped like the start, so 0 and a huge end select everything.
        cursor.setPosition(static_cast<int>(std::min<std::size_t>(end, length)),
                           QTextCursor::KeepAnchor);
        // textCursor() gave a copy; the selection shows only once it is set back.
        m_edit->setTextCursor(cursor);
    }

private:
    // Deleted by its Qt parent, not by this view.
    QPlainTextEdit* m_edit;
};

}  // namespace

std::unique_ptr<TextBoxView> MakeReadOnlyTextBoxView(QWidget* parent, bool verticalScrollBar,
                                                     bool horizontalScrollBar) {
    return std::make_unique<PlainTextBoxView>(parent, verticalScrollBar, horizontalScrollBar);
}
