#pragma once
// One paired device's card in the sync screen's device list: its name, kind and connection,
// the counts of the last sync, the transfer lane and run list while files move, its state
// in words, what it gets, and the actions on it (cancel, base files, sync now, unpair, and
// the device's selection page). The card is kept while the device stays listed: refresh()
// reads the sync service again, rebuilds its texts only when they changed and keeps the
// lane (and its courier's motion) in place. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "sync/node/peer.h"
#include "ui/sync/courier_view.h"
#include "ui/sync/peer_card_facts.h"

class QVBoxLayout;

namespace orlun {

class CourierLane;
class RunList;
class SyncBase;

// Opens the device's selection page (the navigation place for the device's choices).
using SelectionOpener = std::function<void(QWidget* context, const QString& deviceId)>;

class PeerCard : public QWidget {
    Q_OBJECT
public:
    // `courier` and `openSelection` must be set (throws ArgumentError otherwise).
    PeerCard(SyncBase& base, const CourierFactory& courier, SelectionOpener openSelection,
             QWidget* parent = nullptr);

    void refresh(const Peer& peer, const QString& name);

    const PeerCardFacts& facts() const noexcept { return _facts; }
    const Peer& peer() const noexcept { return _peer; }
    const QString& name() const noexcept { return _name; }
    CourierLane* lane() const noexcept { return _lane; }
    RunList* runList() const noexcept { return _runList; }

private:
    void rebuildHead();
    void rebuildRest();
    void clear(QVBoxLayout* layout);
    void unpair();

    QPointer<SyncBase> _base;
    SelectionOpener _openSelection;
    Peer _peer;
    QString _name;
    PeerCardFacts _facts;
    std::optional<std::pair<SyncCompat, QString>> _noteFor;
    bool _built = false;
    QVBoxLayout* _head;
    QWidget* _laneHolder;
    CourierLane* _lane;
    QWidget* _runHolder;
    RunList* _runList;
    QVBoxLayout* _rest;
};

}  // namespace orlun
