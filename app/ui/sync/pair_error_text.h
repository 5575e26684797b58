#pragma once
// The invite dialogs' pairing attempt, and what they say when it failed: the reason code of the failure in
// words, for the camera dialog (scanned) or the paste dialog, and the whole rule that
// turns a caught failure into the dialog's error line. Thread: main thread.

#include <QPointer>
#include <QString>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "sync/node/peer.h"

namespace orlun {

// "bad_invite", "bad_code", "network" / "tls", any other code.
QString pairErrorText(const QString& reason, bool scanned);

struct PairFailure {
    QString text;
    bool updateSelf = false;  // this computer must be updated
};

// The error line for a failed pairWithInvite: an update note for incompatible versions,
// the reason's text for a sync failure, "Sync is off" when sync was paused meanwhile, else
// the dialog's generic text.
PairFailure describePairFailure(std::exception_ptr failure, bool scanned, bool syncPaused);

class SyncBase;

// One pairing attempt with an invite: the new peer, or the failure in the dialog's words.
struct InviteAttempt {
    std::optional<Peer> peer;
    PairFailure failure;
};
QCoro::Task<InviteAttempt> pairWithInviteText(QPointer<SyncBase> base, QString text, bool scanned);

}  // namespace orlun
