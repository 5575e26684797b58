/*
 * Folds a plan and the transfer events that follow it into one insertion-ordered list, then
 * derives the screen's answers by scanning that list. The constructor seeds waiting items, apply()
 * moves them between states and adds unplanned ones, and cancel() sends active ones back to
 * waiting. finishCount is shared by completed and failed items: its value is stamped into order,
 * which finished() and laneDirection() use to find the latest. Pointers from item() and current()
 * point into the vector, so an apply() that appends an item can leave them dangling.
 */
#include "sync/base/transfer_run.h"

#include <algorithm>

namespace orlun {

namespace {

QString keyOf(const QString& direction, const QString& trackId) { return direction + QLatin1Char(':') + trackId; }

// Leaves done as it is, so the bytes already reached stay visible until the next started or
// progress event overwrites them.
void backToWaiting(RunItem& item) {
    item.state = RunItemState::waiting;
    item.reason.reset();
    item.order = 0;
}

bool isFinished(const RunItem& item) {
    return item.state == RunItemState::done || item.state == RunItemState::failed;
}

}  // namespace

double RunItem::frac() const {
    if (size <= 0) return 0;
    return std::clamp(double(done) / double(size), 0.0, 1.0);
}

// Creation counts as the first event: a client run that hears nothing more is still live for its
// first 60 seconds.
TransferRun::TransferRun(QString runSide, const std::vector<TransferItem>& planned, QDateTime now)
    : side(std::move(runSide)), lastEvent(std::move(now)) {
    for (const TransferItem& p : planned) {
        const QString key = keyOf(p.direction, p.trackId);
        const bool known = std::any_of(_items.begin(), _items.end(), [&](const auto& e) { return e.first == key; });
        if (known) continue;
        RunItem item;
        item.trackId = p.trackId;
        item.direction = p.direction;
        item.size = p.size;
        _items.emplace_back(key, std::move(item));
    }
}

const RunItem* TransferRun::item(const QString& direction, const QString& trackId) const {
    const QString key = keyOf(direction, trackId);
    for (const auto& [k, item] : _items) {
        if (k == key) return &item;
    }
    return nullptr;
}

// Finds or appends, so an event for a track outside the plan gets its own item. The size is used
// just for a new item, and the reference holds only until the next append.
RunItem& TransferRun::_itemFor(const QString& direction, const QString& trackId, qint64 size) {
    const QString key = keyOf(direction, trackId);
    for (auto& [k, item] : _items) {
        if (k == key) return item;
    }
    RunItem item;
    item.trackId = trackId;
    item.direction = direction;
    item.size = size;
    _items.emplace_back(key, std::move(item));
    return _items.back().second;
}

void TransferRun::apply(const TransferEvent& e, const QDateTime& now) {
    // Set before the early return, so an event without a track or direction still prolongs the
    // run's life.
    lastEvent = now;
    if (!e.trackId || !e.direction) return;
    RunItem& item = _itemFor(*e.direction, *e.trackId, e.size);
    // An event without a positive size must not wipe out the size known from the plan.
    if (e.size > 0) item.size = e.size;
    switch (e.kind) {
    case TransferEventKind::planned:
        break;
    case TransferEventKind::started:
    case TransferEventKind::progress:
        item.state = RunItemState::active;
        // The event carries a running total, so this assigns and does not add.
        item.done = e.bytes;
        item.reason.reset();
        break;
    case TransferEventKind::done:
        item.state = RunItemState::done;
        item.done = item.size;
        item.reason.reset();
        // The first item to finish gets 1. One that finishes again after a retry takes a fresh,
        // higher number, so the counter can exceed the number of items.
        item.order = ++finishCount;
        break;
    case TransferEventKind::failed:
        // A pause arrives as a failure but is no outcome: the item waits again and takes no finish
        // number.
        if (e.reason == QLatin1String("paused")) {
            backToWaiting(item);
        } else {
            item.state = RunItemState::failed;
            item.reason = e.reason;
            item.order = ++finishCount;
        }
        break;
    case TransferEventKind::interrupted:
        backToWaiting(item);
        break;
    }
}

bool TransferRun::busy() const {
    return std::any_of(_items.begin(), _items.end(), [](const auto& e) {
        return e.second.state == RunItemState::waiting || e.second.state == RunItemState::active;
    });
}

const RunItem* TransferRun::current() const {
    for (const auto& [key, item] : _items) {
        if (item.state == RunItemState::active) return &item;
    }
    return nullptr;
}

// Picks by falling priority: the active item, waiting items in the side's main direction, waiting
// items in the other, the latest finished item, then the main direction for an empty run. A client
// whose downloads are done while one upload waits gets "up".
QString TransferRun::laneDirection() const {
    if (const RunItem* active = current()) return active->direction;
    const QString primary = side == QLatin1String("client") ? QStringLiteral("down") : QStringLiteral("up");
    const QString secondary = primary == QLatin1String("down") ? QStringLiteral("up") : QStringLiteral("down");
    const auto waitingIn = [&](const QString& direction) {
        return std::any_of(_items.begin(), _items.end(), [&](const auto& e) {
            return e.second.state == RunItemState::waiting && e.second.direction == direction;
        });
    };
    if (waitingIn(primary)) return primary;
    if (waitingIn(secondary)) return secondary;
    const RunItem* latest = nullptr;
    for (const auto& [key, item] : _items) {
        if (isFinished(item) && (!latest || item.order > latest->order)) latest = &item;
    }
    return latest ? latest->direction : primary;
}

// Failed items count as finished: one done, one failed and one active give {2, 3}.
std::pair<int, int> TransferRun::count(const QString& direction) const {
    int finishedCount = 0;
    int total = 0;
    for (const auto& [key, item] : _items) {
        if (item.direction != direction) continue;
        ++total;
        if (isFinished(item)) ++finishedCount;
    }
    return {finishedCount, total};
}

std::vector<RunItem> TransferRun::of(RunItemState state) const {
    std::vector<RunItem> out;
    for (const auto& [key, item] : _items) {
        if (item.state == state) out.push_back(item);
    }
    return out;
}

std::vector<RunItem> TransferRun::finished(RunItemState state) const {
    std::vector<RunItem> out = of(state);
    std::stable_sort(out.begin(), out.end(), [](const RunItem& a, const RunItem& b) { return a.order > b.order; });
    return out;
}

QSet<QString> TransferRun::downLeft() const {
    QSet<QString> out;
    for (const auto& [key, item] : _items) {
        // Failed downloads are still left to fetch, so only done ones drop out.
        if (item.direction != QLatin1String("up") && item.state != RunItemState::done) out.insert(item.trackId);
    }
    return out;
}

void TransferRun::cancel() {
    cancelled = true;
    for (auto& [key, item] : _items) {
        if (item.state == RunItemState::active) backToWaiting(item);
    }
}

// A client run lives by recency alone: 59,999 ms after the last event it is live, at 60,000 it is
// not. The other side stays live until ended is set; after that, unfinished items end it at once,
// while a fully finished run lingers for the same window.
bool TransferRun::isLive(const QDateTime& now) const {
    if (cancelled) return false;
    const bool recent = lastEvent.msecsTo(now) < kLiveMs;
    if (side == QLatin1String("client")) return recent;
    if (!ended) return true;
    if (busy()) return false;
    return recent;
}

}  // namespace orlun
