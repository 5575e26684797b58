#pragma once
// Observable state: one changed() signal emitted after each mutation.
// Thread: main thread only.

#include <QObject>

namespace orlun {

class Observable : public QObject {
    Q_OBJECT
public:
    explicit Observable(QObject* parent = nullptr) : QObject(parent) {}

Q_SIGNALS:
    void changed();

protected:
    // Call after every mutation of observable state.
    void notifyChanged() { Q_EMIT changed(); }
};

}  // namespace orlun
