/*
 * Makes the widget for one template item, picked by its kind and set up from its style bits. Each
 * result is a child of the given parent, which owns it. A null result means the item cannot be
 * offered, and DialogWindow then stops building and stays unmade.
 */
#include "platform/dialogs/TemplateControls.h"

#include <QLabel>
#include <QLineEdit>

#include "platform/base/ResourceModule.h"
#include "platform/controls/AddressEdit.h"
#include "platform/controls/FocusSelection.h"
#include "platform/controls/LargeTextView.h"
#include "platform/controls/LineEditAccessible.h"
#include "platform/controls/PushButton.h"
#include "platform/resources/Resources.h"
#include "platform/windows/QtText.h"

namespace {

QString TextOf(const DialogItemTemplate& item) {
    return ToQString(LoadText(item.text));
}

QWidget* MakeButton(const DialogItemTemplate& item, QWidget* parent) {
    // The button type is a number in the low bits, not a set of flags: BS_PUSHBUTTON is 0, so only
    // comparing the masked value can recognise it.
    const std::uint32_t type = item.style & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return nullptr;
    auto* button = new PushButton(TextOf(item), parent);
    button->setDefault(type == BS_DEFPUSHBUTTON);
    return button;
}

// Any text can be typed into a single-line box.
QWidget* MakeEdit(const DialogItemTemplate& item, QWidget* parent) {
    if (item.style & ES_MULTILINE) {
        if (!(item.style & ES_READONLY)) return nullptr;
        auto* view = new LargeTextView(parent);
        // Each scroll bar is fixed on or off by its style bit, so it does not come and go with the
        // length of the text.
        view->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
        if (!(item.style & WS_BORDER)) view->setFrameShape(QFrame::NoFrame);
        if (item.text) view->SetText(TextOf(item));
        return view;
    }
    InstallLineEditAccessibility();
    auto* edit = new QLineEdit(TextOf(item), parent);
    SelectAllAfterFocus(edit);
    edit->setFrame((item.style & WS_BORDER) != 0);
    edit->setReadOnly((item.style & ES_READONLY) != 0);
    return edit;
}

// A text wrapped at words, "&" marking an access key unless SS_NOPREFIX; or an icon (SS_ICON),
// whose resource the item gives by number, at the standard icon size.
QWidget* MakeStatic(const DialogItemTemplate& item, QWidget* parent) {
    auto* label = new QLabel(parent);
    // QLabel guesses the format by default and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if ((item.style & SS_TYPEMASK) == SS_ICON) {
        // Without an icon the label is still returned, just empty, so a missing resource does not
        // make the whole dialog fail.
        const QIcon icon = item.textResource ? ResourceIcon(item.textResource) : QIcon();
        if (!icon.isNull()) label->setPixmap(icon.pixmap(kStandardIconSize, kStandardIconSize));
    } else {
        const QString text = TextOf(item);
        // A QLabel with no buddy shows "&" as it stands, so the marks are taken out here.
        label->setText((item.style & SS_NOPREFIX) ? text : WithoutAccessKeyMarks(text));
    }
    return label;
}

}  // namespace

QWidget* MakeTemplateControl(const DialogItemTemplate& item, QWidget* parent) {
    // With no default case, a compiler can warn when a new ControlKind is not handled.
    switch (item.kind) {
        case ControlKind::Button:
            return MakeButton(item, parent);
        case ControlKind::Edit:
            return MakeEdit(item, parent);
        case ControlKind::Static:
            return MakeStatic(item, parent);
        case ControlKind::Address:
            return new AddressEdit(parent);
        case ControlKind::Unknown:
            break;
    }
    return nullptr;
}
