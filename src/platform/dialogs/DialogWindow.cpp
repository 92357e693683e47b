/*
 * Turns a dialog template into a Qt window and routes what the user does in it to the dialog
 * object. The constructor sets the frame, shortcuts, font and size, then makes the controls in
 * template order and keeps each with its item in m_controls, which the lookups walk. Enter and Esc
 * go through Command, which clicks the matching button or calls the dialog's handler; closing and
 * the system menu's choice go to OnSysCommand. The template and the dialog are held by reference,
 * so both must outlive the window.
 */
#include "platform/dialogs/DialogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "platform/base/ResourceModule.h"
#include "platform/dialogs/ContextMenuKeys.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogAccessible.h"
#include "platform/dialogs/TemplateControls.h"
#include "platform/windows/DialogFont.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/QtText.h"

namespace {

// A function-local static is built on first use, so a command can be set even while other globals
// are still being initialised. All dialog windows share it.
std::function<void()>& HelpCommand() {
    static std::function<void()> command;
    return command;
}

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog, const QWidget* owner) {
    Qt::WindowFlags flags =
        (owner && !(dialog.exStyle & WS_EX_APPWINDOW)) ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME: a plain non-zero test would give a title
    // bar to a window that has just a border.
    if ((dialog.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (dialog.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (dialog.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (dialog.style & DS_SYSMODAL) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

QString StringText(unsigned id) {
    return ToQString(LoadText(id));
}

}  // namespace

void SetHelpCommand(std::function<void()> command) {
    HelpCommand() = std::move(command);
}

DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate, QWidget* owner, Dialog& dialog)
    : QWidget(owner, WindowFlagsFor(dialogTemplate, owner)),
      m_template(dialogTemplate),
      m_dialog(dialog),
      m_owner(owner) {
    // A screen reader announces the window as a dialog with its caption, and reads the texts in
    // it that belong to no control (the About box's lines) when it opens.
    InstallDialogAccessibility();
    const auto sysCommand = [this](int command) {
        return [this, command] { m_dialog.OnSysCommand(command); };
    };
    QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this), &QShortcut::activated,
                     this, sysCommand(SC_CLOSE));
    QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this),
                     &QShortcut::activated, this, sysCommand(SC_KEYMENU));
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
                     [] {
                         // Looked up at each key press, so a command set after the window was made
                         // still runs.
                         if (HelpCommand()) HelpCommand()();
                     });
    HandleContextMenuKeys(this);
    if (dialogTemplate.style & WS_SYSMENU)
        m_systemMenu = std::make_unique<SystemMenu>((dialogTemplate.style & WS_MINIMIZEBOX) != 0);

    setWindowTitle(StringText(dialogTemplate.caption));
    setWindowModality(Qt::ApplicationModal);
    // The font must be set before the base units are taken: dialog units follow it, and the window
    // and its controls are all sized in them.
    setFont((dialogTemplate.style & DS_SETFONT)
                ? DialogFont(dialogTemplate.fontName, dialogTemplate.pointSize,
                             dialogTemplate.weight, dialogTemplate.italic)
                : QApplication::font());
    const DialogBaseUnits units = BaseUnitsOf(*this);
    const QSize client = MapDialogRect(units, 0, 0, dialogTemplate.cx, dialogTemplate.cy).size();
    if (dialogTemplate.style & WS_THICKFRAME)
        resize(client);
    else
        setFixedSize(client);

    QWidget* previousInChain = nullptr;
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        QWidget* control = MakeTemplateControl(item, this);
        // Leaves m_made false, which is how the caller learns of it; the controls made so far are
        // children of the window and go with it.
        if (!control) return;
        m_controls.emplace_back(control, &item);
        const bool isStatic = item.kind == ControlKind::Static;

        QRect area = MapDialogRect(units, item.x, item.y, item.cx, item.cy);
        // An icon control takes the size of the icon it shows.
        if (isStatic && (item.style & SS_TYPEMASK) == SS_ICON)
            area.setSize(QSize(kStandardIconSize, kStandardIconSize));
        control->setGeometry(area);
        control->setEnabled(!(item.style & WS_DISABLED));
        if (!(item.style & WS_VISIBLE)) control->hide();
        control->setAccessibleName(item.accessibleName
                                       ? StringText(item.accessibleName)
                                       : WithoutAccessKeyMarks(StringText(item.text)));
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            if (item.id == IDOK)
                QObject::connect(button, &QPushButton::clicked, this, [this] { m_dialog.OnOK(); });
            if (item.id == IDCANCEL)
                QObject::connect(button, &QPushButton::clicked, this,
                                 [this] { m_dialog.OnCancel(); });
        }

        if (isStatic) {
            // Keeps the static out of the tab chain. DialogAccessible counts on it too: a text
            // that took the focus would turn a message into an ordinary dialog.
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        // Tab stops in template order; other controls take the focus only when clicked.
        control->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (previousInChain) QWidget::setTabOrder(previousInChain, control);
        previousInChain = control;
    }
    m_made = true;
}

QWidget* DialogWindow::Control(int id) const {
    for (const auto& [widget, item] : m_controls)
        if (item->id == id) return widget;
    return nullptr;
}

// Tests isHidden rather than isVisible so that it works before the window is shown: until then no
// control is visible, but only those hidden by the constructor are hidden.
QWidget* DialogWindow::FirstTabStop() const {
    for (const auto& [widget, item] : m_controls)
        if ((item->style & WS_TABSTOP) && widget->isEnabled() && !widget->isHidden()) return widget;
    return nullptr;
}

void DialogWindow::Place() {
    QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(QPoint(), size());
    // The frame around the client area, as far as the window system tells it before the window
    // is shown; move() places the frame.
    winId();
    // How far the client area lies inside the frame. A template position is meant for the client
    // area: with origin (100, 100), offset (20, 40) and frameOffset (4, 30) the frame goes to
    // (116, 90), which puts the client area at (120, 140).
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    const QRect frame(QPoint(), frameGeometry().size());
    QPoint topLeft;
    if ((m_template.x == 0 && m_template.y == 0) || (m_template.style & DS_CENTER)) {
        const bool overOwner = m_owner && m_owner->isVisible() && !m_owner->isMinimized();
        const QRect around = overOwner ? m_owner->frameGeometry() : workArea;
        // The frame's rectangle starts at 0, 0, so its centre is half its size: 400 by 300 in a
        // work area of 1920 by 1080 at 0, 0 gives (959, 539) - (199, 149) = (760, 390).
        topLeft = around.center() - frame.center();
    } else {
        const QPoint origin = m_owner ? m_owner->mapToGlobal(QPoint(0, 0)) : workArea.topLeft();
        const QPoint offset =
            MapDialogRect(BaseUnitsOf(*this), m_template.x, m_template.y, 0, 0).topLeft();
        topLeft = origin + offset - frameOffset;
    }
    // QRect::right() is the last pixel inside, hence the + 1. The left edge is applied last and so
    // wins when the frame is too wide: in a work area 1920 wide at 0, a frame of 2000 gets -80
    // from the min and 0 from the max.
    topLeft.setX(
        std::max(workArea.left(), std::min(topLeft.x(), workArea.right() + 1 - frame.width())));
    topLeft.setY(
        std::max(workArea.top(), std::min(topLeft.y(), workArea.bottom() + 1 - frame.height())));
    move(topLeft);
}

// Reads the template's style, not the button's present state. The first default button in template
// order wins; the IDOK fallback still clicks a button of that id if there is one.
int DialogWindow::DefaultCommand() const {
    for (const auto& [widget, item] : m_controls)
        if (qobject_cast<QPushButton*>(widget) && (item->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return item->id;
    return IDOK;
}

// Clicking the button emits the same signal as the mouse does, so both ways end in the same
// handler. An id with no push button does nothing unless it is IDOK or IDCANCEL.
void DialogWindow::Command(int id) {
    QWidget* control = Control(id);
    if (control && !control->isEnabled()) {
        QApplication::beep();
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->click();
    } else if (id == IDOK) {
        m_dialog.OnOK();
    } else if (id == IDCANCEL) {
        m_dialog.OnCancel();
    }
}

void DialogWindow::PopupSystemMenu(QPoint at, SystemMenu::OpenedBy openedBy) {
    if (!m_systemMenu) return;
    const int command = m_systemMenu->Popup(at, this, openedBy);
    if (command != 0) m_dialog.OnSysCommand(command);
}

void DialogWindow::SystemCommand(int command) {
    // Windows keeps the low four bits of a system command for its own use, so they are masked off
    // before comparing: 0xF063 becomes 0xF060, SC_CLOSE.
    switch (command & 0xFFF0) {
        case SC_CLOSE:
            // Closing is cancelling: with a disabled Cancel button it only beeps and the window
            // stays open.
            Command(IDCANCEL);
            break;
        case SC_MINIMIZE:
            if (m_template.style & WS_MINIMIZEBOX) showMinimized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        case SC_KEYMENU:
            PopupSystemMenu(mapToGlobal(QPoint(0, 0)), SystemMenu::OpenedBy::Keyboard);
            break;
        default:
            break;
    }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would make Qt hide the window before the dialog had its say;
    // ignoring it leaves the decision to OnSysCommand.
    event->ignore();
    m_dialog.OnSysCommand(SC_CLOSE);
}

// Some decorations draw a maximise button on every window (the toolkit's own on Wayland), and a
// window manager's keys can ask for any state: a window of one size takes neither.
void DialogWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || (m_template.style & WS_THICKFRAME)) return;
    const Qt::WindowStates otherSize = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!(windowState() & otherSize)) return;
    // Once the window system has finished the change it is answering.
    QMetaObject::invokeMethod(
        this, [this, otherSize] { setWindowState(windowState() & ~otherSize); },
        Qt::QueuedConnection);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter arrives with KeypadModifier set, so that one is disregarded; with Shift,
    // Ctrl or Alt the keys go to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Command(DefaultCommand());
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        Command(IDCANCEL);
        return;
    }
    QWidget::keyPressEvent(event);
}

// A request from the keyboard comes up to here when the focused control has no menu of its own
// (HandleContextMenuKeys): the system menu opens at that control. A right click opens it only on
// the free area.
void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QWidget* focus = focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : this;
        PopupSystemMenu(focus->mapToGlobal(focus->rect().center()), SystemMenu::OpenedBy::Keyboard);
        return;
    }
    // Controls pass a right click they don't handle up to their parent, so one on a static text
    // arrives here as well and must be turned away.
    if (childAt(event->pos())) {
        event->ignore();
        return;
    }
    PopupSystemMenu(event->globalPos());
}
