#pragma once
// Small value types the store answers with.
//
// Thread: any (plain values).

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orlun {

// Origin device id -> highest sequence number held (absent counts as 0).
using VersionVector = std::map<QString, qint64>;

// Result of applying a peer's page of changes.
struct ApplyResult {
    int applied = 0;         // changes newly stored
    std::set<QString> gaps;  // origins whose changes stopped at a gap
    // The page held changes of this device's own origin that this device does not hold:
    // this device's data was reset (or someone wrote in its name). They were refused.
    bool selfReset = false;
};

// Identity of a store file read without opening a store.
struct StoreIdentity {
    QString deviceId;
    std::optional<QString> incarnation;
};

// Free storage a device reported.
struct DeviceStorage {
    qint64 freeBytes = 0;
    QDateTime time;  // UTC
};

// A song's lyrics file: content fingerprint and byte size.
struct LyricsRef {
    QString hash;
    qint64 size = 0;
    bool operator==(const LyricsRef&) const = default;
};

enum class SelectionMode {
    all,      // every song except the excluded ones (also: never chose)
    selected  // only the chosen songs
};
// "SelectionMode.all" / "SelectionMode.selected".
QString selectionModeText(SelectionMode mode);

// The live playlists a device syncs, in id order.
struct SelectionSummary {
    std::vector<QString> playlistIds;
};

}  // namespace orlun
