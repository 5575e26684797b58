/*
 * Runs one repeating timer for its subscribers: the first subscribe starts it, and it stops once
 * the last entry is gone. Entries whose owner has died are dropped at the next tick.
 */
#include "widgets/frame_clock.h"

namespace orlun {

namespace {
FrameClock* g_shared = nullptr;
}

FrameClock::FrameClock(Clock& clock) : _timer(clock) {}
FrameClock::~FrameClock() = default;

FrameClock::Id FrameClock::subscribe(QObject* owner, std::function<void(qint64)> fn) {
    const Id id = _next++;
    _subs.emplace(id, Sub{owner, std::move(fn)});
    if (!_timer.isActive()) _timer.startRepeating(frameMs, [this] { tick(); });
    return id;
}

void FrameClock::unsubscribe(Id id) {
    _subs.erase(id);
    if (_subs.empty()) _timer.stop();
}

void FrameClock::tick() {
    const qint64 now = clock().elapsedMs();
    // A tick may subscribe or unsubscribe: walk a snapshot of the ids.
    std::vector<Id> ids;
    for (const auto& [id, sub] : _subs) ids.push_back(id);
    for (Id id : ids) {
        auto it = _subs.find(id);
        if (it == _subs.end()) continue;
        if (!it->second.owner) {
            _subs.erase(it);
            continue;
        }
        // Copied because the callback may unsubscribe itself, which would destroy the stored
        // function while it runs.
        auto fn = it->second.fn;
        fn(now);
    }
    if (_subs.empty()) _timer.stop();
}

FrameClock& FrameClock::shared() {
    if (g_shared) return *g_shared;
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static FrameClock* system = new FrameClock(Clock::system());
    return *system;
}

void FrameClock::setShared(FrameClock* clock) { g_shared = clock; }

}  // namespace orlun
