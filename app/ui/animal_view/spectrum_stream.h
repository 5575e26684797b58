#pragma once
// A view of a spectrum source (the player's spectrum frames): whom to listen to and how.
// Two streams are equal when they view the same source object, so a caller that wraps the
// same source anew on every rebuild keeps its listeners' state. Value; main thread.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>

namespace orlun {

struct SpectrumStream {
    using Listener = std::function<void(const QVector<float>&)>;

    QPointer<QObject> source;
    // Connects a listener living as long as `receiver`; answers the connection.
    std::function<QMetaObject::Connection(QObject* receiver, Listener)> listen;

    // A stream of `signal` (a signal taking const QVector<float>&) of `sender`.
    template <typename Sender, typename Signal>
    static SpectrumStream of(Sender* sender, Signal signal) {
        SpectrumStream s;
        s.source = sender;
        s.listen = [sender = QPointer<Sender>(sender), signal](QObject* receiver, Listener fn) {
            if (!sender) return QMetaObject::Connection();
            return QObject::connect(sender.data(), signal, receiver, std::move(fn));
        };
        return s;
    }

    bool operator==(const SpectrumStream& o) const noexcept { return source == o.source; }
};

}  // namespace orlun
