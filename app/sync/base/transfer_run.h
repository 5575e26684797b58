#pragma once
// TransferRun: the song files that move with one peer in one round, as the sync screen
// shows them: one RunItem per (direction, track) with its state, bytes done and finish
// order, built from the plan and every later transfer event.
//
// Thread: any (plain value); the owner applies events on the main loop.

#include "sync/transfer/transfer_event.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace orlun {

enum class RunItemState { waiting, active, done, failed };

struct RunItem {
    QString trackId;
    QString direction;  // "up" (this device sends) or "down" (this device receives)
    qint64 size = 0;
    RunItemState state = RunItemState::waiting;
    qint64 done = 0;
    std::optional<QString> reason;
    int order = 0;  // finish order within the run, 1 first; 0 while not finished

    // done / size clamped to 0..1; 0 without a size.
    double frac() const;
};

class TransferRun {
public:
    // How long a run stays live after its last event.
    static constexpr qint64 kLiveMs = 60'000;

    // One waiting item per planned item (the first of equal keys wins).
    TransferRun(QString side, const std::vector<TransferItem>& items, QDateTime now);

    bool ended = false;
    bool cancelled = false;
    QString side;  // "client" or "server"
    QDateTime lastEvent;
    int finishCount = 0;

    // Keys are direction ":" track id, in insertion order.
    const std::vector<std::pair<QString, RunItem>>& items() const noexcept { return _items; }
    const RunItem* item(const QString& direction, const QString& trackId) const;

    void apply(const TransferEvent& event, const QDateTime& now);
    bool busy() const;
    const RunItem* current() const;
    QString laneDirection() const;
    // (finished, total) among the items of the direction.
    std::pair<int, int> count(const QString& direction) const;
    std::vector<RunItem> of(RunItemState state) const;
    // of(state), latest finished first.
    std::vector<RunItem> finished(RunItemState state) const;
    QSet<QString> downLeft() const;
    void cancel();
    bool isLive(const QDateTime& now) const;

private:
    RunItem& _itemFor(const QString& direction, const QString& trackId, qint64 size);
    std::vector<std::pair<QString, RunItem>> _items;
};

}  // namespace orlun
