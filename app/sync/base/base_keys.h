#pragma once
// Device-local store keys of the desktop's sync service (never replicated). A key is one of
// these prefixes followed by an id, or one fixed key. The file library's own keys, which the
// service also reads, are named from transfer_keys so their text lives in one place.

#include "sync/transfer/transfer_keys.h"

#include <QLatin1StringView>

namespace orlun::base_keys {

// "win.basechosen." + device id: whether this device keeps that desktop's files ("1", "0",
// or "old" for a choice made before the question existed).
inline constexpr QLatin1StringView kBaseChosen{"win.basechosen."};
// "1" once desktops synced before the question existed were marked "old".
inline constexpr QLatin1StringView kBaseChosenMigrated{"win.basechosen-migrated"};
// "1" once the "old" choices were resolved by the mirror setting.
inline constexpr QLatin1StringView kBaseChosenOldResolved{"win.basechosen-old-resolved"};
// "win.stats." + device id: the statistics of the rounds with that peer.
inline constexpr QLatin1StringView kStats{"win.stats."};
// "delivered." + device id: canonical id -> file hash of what that peer received from here.
inline constexpr QLatin1StringView kDelivered{"delivered."};
// "xferfail." + device id: canonical id -> reason of the last failed transfer with that peer.
inline constexpr QLatin1StringView kTransferFail{"xferfail."};
// Set while new app playlists wait for the first round with a paired device.
inline constexpr QLatin1StringView kPlaylistHold{"app.plhold"};
// The user's answer for mirroring every peer playlist, and per app playlist ("plautopl." + id).
inline constexpr QLatin1StringView kPlaylistAutoAll{"app.plauto"};
inline constexpr QLatin1StringView kPlaylistAutoOne{"plautopl."};
// "plmirror." + sync id: the mirror's snapshot of a linked playlist pair.
inline constexpr QLatin1StringView kMirrorSnapshot{"plmirror."};
// "pldismiss." + sync id: a peer playlist the user declined to mirror.
inline constexpr QLatin1StringView kMirrorDismissed{"pldismiss."};
// "scan." + path key: the indexer's scan cache entry of a library file.
inline constexpr QLatin1StringView kScan{"scan."};
// "tidied." + path key: a library file to read again at the next pass after a tag tidy-up.
inline constexpr QLatin1StringView kTidied{"tidied."};
// The indexer's verified songs (cache hits found to change nothing in the store): a head
// {"mark", "trusted", "parts", "gen"} and its parts "indexed.verified." + number, each
// gen + " " + the songs in base64.
inline constexpr QLatin1StringView kVerified{"indexed.verified"};
inline constexpr QLatin1StringView kVerifiedPart{"indexed.verified."};
// "1" once the one-time clean-up of the display tags ran.
inline constexpr QLatin1StringView kTagCleanup{"app.tagCleanup2"};

// The file library's keys the service reads.
inline constexpr QLatin1StringView kFileRecord{transfer_keys::kFile, sizeof(transfer_keys::kFile) - 1};
inline constexpr QLatin1StringView kReclaim{transfer_keys::kReclaim, sizeof(transfer_keys::kReclaim) - 1};
inline constexpr QLatin1StringView kLyrics{transfer_keys::kLyrics, sizeof(transfer_keys::kLyrics) - 1};

}  // namespace orlun::base_keys
