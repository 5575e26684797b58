/*
 * Keeps a window's overlays stacked, sized and first in line for its keys. Entries and key
 * handlers sit in insertion order, newest last, and are held by QPointer, so one whose widget or
 * owner has died is skipped and later purged. A single event filter serves both the host's resizes
 * and the key presses.
 */
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace orlun {

OverlayLayer::OverlayLayer(QWidget* host) : QObject(host), _host(host) {
    setObjectName(QStringLiteral("orlunOverlayLayer"));
    host->installEventFilter(this);
    // Key presses go to the focused widget, not to the window, so only a filter on the application
    // sees them all beforehand.
    qApp->installEventFilter(this);
}

// A widget without a parent is its own window, so an overlay must be inserted before it can be
// used to find the layer. The host owns the layer it creates.
OverlayLayer& OverlayLayer::of(QWidget* widget) {
    QWidget* host = widget->window();
    if (auto* layer = host->findChild<OverlayLayer*>(QStringLiteral("orlunOverlayLayer"),
                                                     Qt::FindDirectChildrenOnly)) {
        return *layer;
    }
    return *new OverlayLayer(host);
}

void OverlayLayer::insert(QWidget* entry, bool fill) {
    // Inserting an entry again moves it to the top instead of listing it twice.
    forget(entry);
    entry->setParent(_host);
    _entries.append({entry, fill});
    connect(entry, &QObject::destroyed, this, [this](QObject* o) { forget(o); });
    if (fill) entry->setGeometry(_host->rect());
    // setParent() hides the widget, so it has to be shown again.
    entry->show();
    entry->raise();
}

void OverlayLayer::remove(QWidget* entry) {
    if (!entry) return;
    forget(entry);
    entry->hide();
    // Deferred, because an entry may ask for its own removal from inside one of its event
    // handlers.
    entry->deleteLater();
}

void OverlayLayer::forget(QObject* entry) {
    // The pointer may already be null when `destroyed` arrives, so dead entries go along with the
    // named one.
    _entries.removeIf([entry](const Entry& e) { return !e.widget || e.widget == entry; });
}

QList<QWidget*> OverlayLayer::entries() const {
    QList<QWidget*> out;
    for (const Entry& e : _entries) {
        if (e.widget) out.append(e.widget);
    }
    return out;
}

QWidget* OverlayLayer::top() const {
    const auto all = entries();
    return all.isEmpty() ? nullptr : all.last();
}

void OverlayLayer::addKeyHandler(QObject* owner, KeyHandler handler) {
    _handlers.append({owner, std::move(handler)});
}

void OverlayLayer::removeKeyHandler(QObject* owner) {
    _handlers.removeIf([owner](const Handler& h) { return !h.owner || h.owner == owner; });
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) {
        for (const Entry& e : _entries) {
            if (e.widget && e.fill) e.widget->setGeometry(_host->rect());
        }
        // The window still has to handle its own resize.
        return false;
    }
    if (event->type() != QEvent::KeyPress || _handlers.isEmpty() || !_host) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != _host) return false;
    // An unconsumed key press travels on up the parents and meets the handlers again;
    // handlers act only on the keys they consume, so that is harmless.
    auto* key = static_cast<QKeyEvent*>(event);
    // Newest first; a handler may remove itself or others while it runs.
    const QList<Handler> snapshot = _handlers;
    // The copy also keeps a handler's function alive if it unregisters itself while running. The
    // owner is checked at each turn, since an earlier handler may have deleted it.
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
        if (!it->owner) continue;
        if (it->fn(*key)) return true;
    }
    return false;
}

}  // namespace orlun
