#pragma once
// SyncControl: the stop control of one running sync round or transfer run. The user pauses
// or cancels; a cancel is final (a pause may still become a cancel). A stop fails every
// guarded operation of the round at once and force-closes the attached clients, so the
// network activity behind them ends without waiting for any time-out.
//
// Thread: the main loop.

#include "core/async.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_exception.h"

#include <QPromise>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorofuture.h>

namespace orlun {

class SyncControl {
public:
    void pause() { _set(SyncStop::pause); }
    void cancel() { _set(SyncStop::cancel); }
    const std::optional<SyncStop>& requested() const noexcept { return _requested; }
    // "paused", "cancelled" or none.
    std::optional<QString> reason() const;
    // Throws SyncException(stop reason, "利用者が止めた") once a stop was requested.
    void check() const;

    // Adds a client; closes it at once when a stop was already requested. True when newly
    // added.
    bool attach(PeerHttp* client);
    // Removes a client without closing it.
    void detach(PeerHttp* client) { _clients.erase(client); }

    // The operation's result, or the stop's failure as soon as a stop is requested (the
    // operation then runs on with its result ignored).
    template <class T>
    QCoro::Task<T> guard(QCoro::Task<T> operation);

private:
    template <class T>
    struct Pending {
        QPromise<void> settled;
        enum Outcome { open, value, failed, stopped };
        Outcome outcome = open;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        void finish(Outcome how) {
            if (outcome != open) return;
            outcome = how;
            settled.finish();
        }
    };
    template <class T>
    static QCoro::Task<> _run(QCoro::Task<T> operation, std::shared_ptr<Pending<T>> pending);

    quint64 _addCallback(std::function<void()> fn);
    void _removeCallback(quint64 id) { _callbacks.erase(id); }
    void _set(SyncStop kind);
    SyncException _stopped() const;

    std::optional<SyncStop> _requested;
    std::set<PeerHttp*> _clients;
    std::map<quint64, std::function<void()>> _callbacks;
    quint64 _nextCallback = 1;
};

template <class T>
QCoro::Task<> SyncControl::_run(QCoro::Task<T> operation, std::shared_ptr<Pending<T>> pending) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            if (pending->outcome == Pending<T>::open) pending->result = true;
        } else {
            T value = co_await std::move(operation);
            if (pending->outcome == Pending<T>::open) pending->result = std::move(value);
        }
        pending->finish(Pending<T>::value);
    } catch (...) {
        if (pending->outcome == Pending<T>::open) pending->error = std::current_exception();
        pending->finish(Pending<T>::failed);
    }
}

template <class T>
QCoro::Task<T> SyncControl::guard(QCoro::Task<T> operation) {
    auto pending = std::make_shared<Pending<T>>();
    pending->settled.start();
    if (_requested) {
        startDetached(_run<T>(std::move(operation), pending));
        throw _stopped();
    }
    QFuture<void> settled = pending->settled.future();
    // The stop callback only marks the result; the control may be gone when this resumes.
    const quint64 id = _addCallback([pending] { pending->finish(Pending<T>::stopped); });
    startDetached(_run<T>(std::move(operation), pending));
    if (pending->outcome == Pending<T>::open) co_await settled;
    _removeCallback(id);
    if (pending->outcome == Pending<T>::stopped) throw _stopped();
    if (pending->outcome == Pending<T>::failed) std::rethrow_exception(pending->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*pending->result);
}

}  // namespace orlun
