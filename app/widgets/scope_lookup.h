#pragma once
// Scopes of the widget tree: an object published for a subtree is a direct QObject child of
// the subtree's root widget; a lookup walks from a widget up through its parents and answers
// the nearest one. Thread: main thread.

#include <QWidget>

namespace orlun {

template <typename T>
T* findScope(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* found = w->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    }
    return nullptr;
}

}  // namespace orlun
