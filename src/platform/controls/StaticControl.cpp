/*
 * Makes a QLabel that shows a text or an icon, as the type bits of the item's style say, and
 * attaches a StaticImpl to it. That object keeps the text as it was set, while the label gets the
 * form to be shown, so reading the text back returns its access key marks too.
 */
#include "platform/controls/StaticControl.h"

#include <QLabel>
#include <memory>

#include "platform/resources/IconData.h"
#include "platform/resources/Resources.h"
#include "platform/windows/QtText.h"
#include "platform/windows/SystemMetrics.h"
#include "platform/windows/WindowImpl.h"

namespace {

class StaticImpl final : public WindowImpl {
public:
    StaticImpl(const DialogItemTemplate& item, QLabel* label)
        : WindowImpl(item.id, item.style, item.exStyle), m_label(label) {}
    CString GetText() const override { return m_text; }
    void SetText(const CString& text) override {
        m_text = text;
        // An icon's text is only remembered: setText on the label would replace the pixmap.
        if ((m_dwStyle & SS_TYPEMASK) == SS_ICON) return;
        const QString shown = ToQString(text);
        m_label->setText((m_dwStyle & SS_NOPREFIX) ? shown : WithoutAccessKeyMarks(shown));
    }

private:
    QLabel* m_label;
    CString m_text;
};

}  // namespace

QWidget* CreateStaticControl(const DialogItemTemplate& item, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this the label would guess the format and could take a text holding tags for rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    auto impl = std::make_unique<StaticImpl>(item, label);
    if ((item.style & SS_TYPEMASK) == SS_ICON) {
        const int size = GetSystemMetrics(SM_CXICON);
        // When there is no icon to load, the label stays empty but is still created.
        if (const HICON icon = item.textResource ? LoadIcon(item.textResource) : nullptr)
            label->setPixmap(icon->icon.pixmap(size, size));
    } else {
        impl->SetText(AfxLoadString(item.text));
    }
    SetWindowImpl(label, std::move(impl));
    return label;
}
