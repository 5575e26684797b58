#pragma once
// The node's per-peer trust state around pairing (memory only): the joining device's waits
// for its 6-digit confirmation code to be typed on the other side, and the pairing
// generations that void the answers of hellos sent before a pairing or a cancel. Applies the
// "trustsYou" / "confirmPending" of every hello reply to the peer book.
//
// Thread: the main loop. Times are wall-clock milliseconds of the given clock.

#include "core/clock.h"
#include "core/json.h"
#include "sync/node/peer.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace orlun {

class PeerBook;

struct CodeWait {
    bool kept = false;     // an existing Peer was kept while the other side asks for the code
    QDateTime pairedAt;    // the pairedAt of the Peer stored for this wait
    qint64 untilMs = 0;    // 0 (the epoch) once run out
};

class PairingTrust {
public:
    // How long the joiner waits for its code to be typed over there.
    static constexpr qint64 kCodeWaitMs = 600'000;

    PairingTrust(PeerBook& book, const Clock& clock) : _book(&book), _clock(&clock) {}

    // Peers whose code still has to be typed on the other side, in the book's order; drops
    // the waits and generations of devices that are no longer peers first.
    std::vector<Peer> awaitingConfirmations();
    // The Peer exists, awaits its confirmation and has no live wait.
    bool confirmationExpired(const QString& deviceId);
    // Bases that trust each other with this device, in the book's order.
    std::vector<Peer> pairedBases();

    // Trust update from a hello reply ("trustsYou", "confirmPending"); `generation` was read
    // (pairGenOf) before the hello was sent.
    void noteTrustsYou(const QString& deviceId, const Json& reply, qint64 generation);

    std::optional<CodeWait> liveCodeWait(const Peer& peer);
    bool codeWaitRanOut(const Peer& peer);
    qint64 pairGenOf(const QString& deviceId) const { return _generations.value(deviceId, 0); }

    // For pairing: every pairing and every cancel of a device takes the next generation.
    qint64 nextGeneration(const QString& deviceId);
    // For pairing: a new wait that ends kCodeWaitMs from now.
    void startCodeWait(const QString& deviceId, bool kept, const QDateTime& pairedAt);
    void dropCodeWait(const QString& deviceId) { _waits.remove(deviceId); }
    // Forgets the waits and the generations (the counter keeps counting).
    void clear();

private:
    PeerBook* _book;
    const Clock* _clock;
    QHash<QString, CodeWait> _waits;
    QHash<QString, qint64> _generations;
    qint64 _counter = 0;
};

}  // namespace orlun
