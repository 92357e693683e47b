#pragma once
// Accessible objects of the layer's own kinds. The toolkit asks every installed factory for an
// object it has no interface for, newest first; one factory a kind, installed the first time a
// widget of that kind is made.

#include <QAccessible>
#include <QAccessibleWidget>

// Registers, once per process, a factory that gives every `Widget` (or a widget derived from it)
// the accessible object `Accessible(widget, arguments...)`.
template <class Widget, class Accessible, auto... arguments>
void InstallAccessibleFor() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            // Some of the layer's widgets have no meta-object of their own, so the kind is told
            // by type, not by class name.
            if (auto* widget = dynamic_cast<Widget*>(object))
                return new Accessible(widget, arguments...);
            return nullptr;
        });
        return true;
    }();
    static_cast<void>(installed);
}
