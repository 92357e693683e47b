#include "platform/dialogs/DialogWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <vector>

#include "platform/base/ResourceModule.h"
#include "platform/controls/AddressEdit.h"
#include "platform/controls/EditControl.h"
#include "platform/controls/MultiLineEdit.h"
#include "platform/controls/PushButton.h"
#include "platform/controls/StaticControl.h"
#include "platform/dialogs/ContextMenuKeys.h"
#include "platform/windows/AccessibleFactory.h"
#include "platform/windows/DialogFont.h"
#include "platform/windows/DialogUnits.h"
#include "platform/windows/Menu.h"
#include "platform/windows/QtText.h"
#include "platform/windows/SystemMetrics.h"
#include "platform/windows/WinThread.h"
#include "platform/windows/WindowImpl.h"
#include "platform/windows/Wnd.h"

namespace {

using ControlFactory = QWidget* (*)(const DialogItemTemplate&, QWidget*);

QWidget* CreateButtonControl(const DialogItemTemplate& item, QWidget* parent) {
    const DWORD type = item.style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? CreatePushButton(item, parent)
                                                             : nullptr;
}

QWidget* CreateEditKind(const DialogItemTemplate& item, QWidget* parent) {
    return (item.style & ES_MULTILINE) ? CreateMultiLineEdit(item, parent)
                                       : CreateEditControl(item, parent);
}

class AddressEditImpl final : public WindowImpl {
public:
    AddressEditImpl(const DialogItemTemplate& item, AddressEdit* control)
        : WindowImpl(item.id, item.style, item.exStyle), m_control(control) {}
    CString GetText() const override { return ToCString(m_control->Text()); }
    void SetText(const CString&) override {}

private:
    AddressEdit* m_control;
};

QWidget* CreateAddressEdit(const DialogItemTemplate& item, QWidget* parent) {
    auto* control = new AddressEdit(parent);
    SetWindowImpl(control, std::make_unique<AddressEditImpl>(item, control));
    return control;
}

struct ControlKind {
    std::u16string_view windowClass;
    ControlFactory create;
};

constexpr ControlKind kControlKinds[] = {
    {WC_BUTTON, CreateButtonControl},
    {WC_EDIT, CreateEditKind},
    {WC_STATIC, CreateStaticControl},
    {WC_IPADDRESS, CreateAddressEdit},
};

ControlFactory FactoryFor(std::u16string_view windowClass) {
    for (const ControlKind& kind : kControlKinds)
        if (ToQString(kind.windowClass).compare(ToQString(windowClass), Qt::CaseInsensitive) == 0)
            return kind.create;
    return nullptr;
}

bool IsStatic(const DialogItemTemplate& item) {
    return ToQString(item.windowClass).compare(ToQString(WC_STATIC), Qt::CaseInsensitive) == 0;
}

class DialogFrame final : public QWidget {
public:
    DialogFrame(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {
        const auto sysCommand = [this](UINT command, LPARAM lParam) {
            return [this, command, lParam] { SendMessageW(this, WM_SYSCOMMAND, command, lParam); };
        };
        QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this),
                         &QShortcut::activated, this, sysCommand(SC_CLOSE, 0));
        QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this),
                         &QShortcut::activated, this, sysCommand(SC_KEYMENU, u' '));
        QObject::connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
                         [] {
                             if (CWinThread* thread = AfxGetThread()) thread->OnHelp();
                         });
        HandleContextMenuKeys(this);
    }

    // The controls in template order, with their items.
    std::vector<std::pair<QWidget*, const DialogItemTemplate*>> m_controls;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        SendMessageW(this, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            SendCommand(DefaultCommand());
            return;
        }
        if (plain && event->key() == Qt::Key_Escape) {
            SendCommand(IDCANCEL);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // A request from the keyboard comes up to here when the focused control has no menu of its
    // own (HandleContextMenuKeys): the system menu opens at that control. A right click opens it
    // only on the free area.
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (event->reason() == QContextMenuEvent::Keyboard) {
            const QWidget* focus =
                focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : this;
            const QPoint at = focus->mapToGlobal(focus->rect().center());
            TrackSystemMenu(this, at.x(), at.y());
            return;
        }
        if (childAt(event->pos())) {
            event->ignore();
            return;
        }
        TrackSystemMenu(this, event->globalPos().x(), event->globalPos().y());
    }

    void paintEvent(QPaintEvent*) override { SendMessageW(this, WM_PAINT, 0, 0); }

private:
    QWidget* Control(int id) const {
        for (const auto& [widget, item] : m_controls)
            if (item->id == id) return widget;
        return nullptr;
    }

    int DefaultCommand() const {
        for (const auto& [widget, item] : m_controls)
            if (qobject_cast<QPushButton*>(widget) &&
                (item->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return item->id;
        return IDOK;
    }

    // As a click on button `id` would, or as a plain command when there is no such control; a
    // disabled button only beeps.
    void SendCommand(int id) {
        QWidget* control = Control(id);
        if (control && !control->isEnabled()) {
            QApplication::beep();
            return;
        }
        SendMessageW(this, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    }

    friend class DialogImpl;
};

class DialogImpl final : public WindowImpl {
public:
    DialogImpl(const DialogTemplate& dialog, DialogFrame* frame)
        : WindowImpl(0, dialog.style, dialog.exStyle), m_frame(frame) {}

    CString GetText() const override { return ToCString(m_frame->windowTitle()); }
    void SetText(const CString& text) override { m_frame->setWindowTitle(ToQString(text)); }

    LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_SYSCOMMAND:
                SystemCommand(static_cast<UINT>(wParam) & 0xFFF0);
                return 0;
            case WM_CLOSE:
                m_frame->SendCommand(IDCANCEL);
                return 0;
            case WM_ICONERASEBKGND:
                if (auto* painter = reinterpret_cast<QPainter*>(wParam))
                    painter->fillRect(m_frame->rect(), m_frame->palette().window());
                return 1;
            default:
                return WindowImpl::Proc(window, message, wParam, lParam);
        }
    }

private:
    void SystemCommand(UINT command) {
        switch (command) {
            case SC_CLOSE:
                SendMessageW(m_frame, WM_CLOSE, 0, 0);
                break;
            case SC_MINIMIZE:
                if (m_dwStyle & WS_MINIMIZEBOX) m_frame->showMinimized();
                break;
            case SC_RESTORE:
                m_frame->showNormal();
                break;
            case SC_KEYMENU: {
                const QPoint corner = m_frame->mapToGlobal(QPoint(0, 0));
                TrackSystemMenu(m_frame, corner.x(), corner.y());
                break;
            }
            default:
                break;
        }
    }

    DialogFrame* m_frame;
};

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialog, const QWidget* owner) {
    Qt::WindowFlags flags =
        (owner && !(dialog.exStyle & WS_EX_APPWINDOW)) ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    if ((dialog.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (dialog.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (dialog.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (dialog.style & DS_SYSMODAL) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

}  // namespace

std::unique_ptr<QWidget> CreateDialogWindow(const DialogTemplate& dialog, QWidget* owner) {
    // A screen reader announces the window as a dialog with its caption, and reads the texts in
    // it that belong to no control (the About box's lines) when it opens.
    InstallAccessibleFor<DialogFrame, QAccessibleWidget, QAccessible::Dialog>();
    auto frame = std::make_unique<DialogFrame>(owner, WindowFlagsFor(dialog, owner));
    SetWindowImpl(frame.get(), std::make_unique<DialogImpl>(dialog, frame.get()));
    frame->setWindowTitle(ToQString(AfxLoadString(dialog.caption)));
    frame->setWindowModality(Qt::ApplicationModal);
    const QFont font = (dialog.style & DS_SETFONT) ? DialogFont(dialog.fontName, dialog.pointSize,
                                                                dialog.weight, dialog.italic)
                                                   : QApplication::font();
    frame->setFont(font);
    const DialogBaseUnits units = BaseUnitsOf(*frame);
    const QSize client = MapDialogRect(units, 0, 0, dialog.cx, dialog.cy).size();
    if (dialog.style & WS_THICKFRAME)
        frame->resize(client);
    else
        frame->setFixedSize(client);

    QWidget* previousInChain = nullptr;
    for (const DialogItemTemplate& item : dialog.items) {
        const ControlFactory create = FactoryFor(item.windowClass);
        QWidget* control = create ? create(item, frame.get()) : nullptr;
        if (!control) return nullptr;
        frame->m_controls.emplace_back(control, &item);

        QRect area = MapDialogRect(units, item.x, item.y, item.cx, item.cy);
        // An icon control takes the size of the icon it shows.
        if (IsStatic(item) && (item.style & SS_TYPEMASK) == SS_ICON)
            area.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
        control->setGeometry(area);
        control->setEnabled(!(item.style & WS_DISABLED));
        if (!(item.style & WS_VISIBLE)) control->hide();
        control->setAccessibleName(
            item.accessibleName ? ToQString(AfxLoadString(item.accessibleName))
                                : WithoutAccessKeyMarks(ToQString(AfxLoadString(item.text))));

        if (IsStatic(item)) {
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        // Tab stops in template order; other controls take the focus only when clicked.
        control->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (previousInChain) QWidget::setTabOrder(previousInChain, control);
        previousInChain = control;
    }
    return frame;
}

void PlaceDialogWindow(QWidget* window, const DialogTemplate& dialog, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(QPoint(), window->size());
    // The frame around the client area, as far as the window system tells it before the window
    // is shown; move() places the frame.
    window->winId();
    const QPoint frameOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
    const QRect frame(QPoint(), window->frameGeometry().size());
    QPoint topLeft;
    if ((dialog.x == 0 && dialog.y == 0) || (dialog.style & DS_CENTER)) {
        const bool overOwner = owner && owner->isVisible() && !owner->isMinimized();
        const QRect around = overOwner ? owner->frameGeometry() : workArea;
        topLeft = around.center() - frame.center();
    } else {
        const QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : workArea.topLeft();
        const QPoint offset =
            MapDialogRect(BaseUnitsOf(*window), dialog.x, dialog.y, 0, 0).topLeft();
        topLeft = origin + offset - frameOffset;
    }
    topLeft.setX(
        std::max(workArea.left(), std::min(topLeft.x(), workArea.right() + 1 - frame.width())));
    topLeft.setY(
        std::max(workArea.top(), std::min(topLeft.y(), workArea.bottom() + 1 - frame.height())));
    window->move(topLeft);
}

QWidget* FirstTabStop(const QWidget* window) {
    const auto* frame = dynamic_cast<const DialogFrame*>(window);
    if (!frame) return nullptr;
    for (const auto& [widget, item] : frame->m_controls)
        if ((item->style & WS_TABSTOP) && widget->isEnabled() && !widget->isHidden()) return widget;
    return nullptr;
}

void TrackSystemMenu(QWidget* window, int x, int y) {
    const CWnd* wnd = CWnd::FromHandle(window);
    const CMenu* menu = wnd ? wnd->GetSystemMenu(FALSE) : nullptr;
    if (!menu) return;
    const UINT command = menu->TrackPopupMenu(x, y, window);
    if (command != 0)
        SendMessageW(window, WM_SYSCOMMAND, command,
                     MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}
