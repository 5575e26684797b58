/*
 * Carries a pause or cancel to the work of a round. _set records the kind first, so later check
 * and guard calls throw, then runs the guard callbacks and closes the attached clients.
 */
#include "sync/transport/sync_control.h"

namespace orlun {

std::optional<QString> SyncControl::reason() const {
    if (!_requested) return std::nullopt;
    return syncStopReason(*_requested);
}

SyncException SyncControl::_stopped() const { return SyncException(*reason(), kStoppedByUser); }

void SyncControl::check() const {
    if (_requested) throw _stopped();
}

bool SyncControl::attach(PeerHttp* client) {
    const bool added = _clients.insert(client).second;
    if (_requested) client->close();
    return added;
}

quint64 SyncControl::_addCallback(std::function<void()> fn) {
    const quint64 id = _nextCallback++;
    _callbacks.emplace(id, std::move(fn));
    return id;
}

void SyncControl::_set(SyncStop kind) {
    if (_requested == SyncStop::cancel) return;
    _requested = kind;
    // Emptied before the calls, so a resumed guard calling _removeCallback does not change the map
    // being walked.
    const auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (const auto& [id, fn] : callbacks) fn();
    const auto clients = _clients;
    for (PeerHttp* c : clients) c->close();
}

}  // namespace orlun
