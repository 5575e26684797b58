#pragma once
// The words of an incompatible protocol level: which side must update and how to name the
// other device. Thread: main thread (the texts follow the process-wide language switch).

#include <QString>
#include <optional>

#include "sync/transport/peer_sync_level.h"

namespace orlun {

// "Windows", "Mac", "Android", "iPhone"; any other platform (or none) "phone" / "スマホ" for
// a phone, "PC" / "パソコン" for a computer.
QString platformLabel(const std::optional<QString>& platform, bool phone);
// The trimmed name when not blank; else `fallback` for a computer of unknown platform;
// else the platform word.
QString nameInNote(const std::optional<QString>& name, const std::optional<QString>& platform, bool phone,
                   const QString& fallback);
// The name with its platform word in brackets, unless the name already holds the word
// (letter case aside).
QString peerLabel(const QString& name, const std::optional<QString>& platform, bool phone);

struct UpdateNoteFacts {
    SyncCompat verdict = SyncCompat::unknown;
    std::optional<QString> name;
    std::optional<QString> platform;
    bool pairing = false;  // about a failed pairing, not about syncing
    bool inviter = false;  // this computer made the invite: an unnamed peer is "the other device"
    bool phone = false;    // the other device is a phone
};

// The note for an update of this computer (updateSelf) or of the other device
// (updatePeer); none for any other verdict.
std::optional<QString> updateNoteText(const UpdateNoteFacts& facts);

}  // namespace orlun
