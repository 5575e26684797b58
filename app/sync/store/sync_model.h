#pragma once
// The sync model's records as readers see them: a record id and its field map (values
// decoded from the store's field table). Not the media library's Track or the playlist
// store's Playlist.
//
// Thread: any (plain values).

#include "core/json.h"

#include <QString>
#include <optional>

namespace orlun::sync {

// One song.
struct Track {
    QString id;
    Json fields = Json::object();

    std::optional<QString> title() const;
    std::optional<QString> artist() const;
    std::optional<QString> format() const;
    std::optional<qint64> size() const;
    std::optional<qint64> durationMs() const;
    std::optional<QString> fileHash() const;
    bool deleted() const;
    bool versionEdited() const;
    // "Track(id title)".
    QString toString() const;
};

// One replicated playlist.
struct Playlist {
    QString id;
    Json fields = Json::object();
    // The "name" field, or "" when the record has none.
    QString name() const;
};

// One row of a replicated playlist.
struct PlaylistRow {
    QString id;
    Json fields = Json::object();
    // The "pos" field (the order key) as text.
    QString pos() const;
};

}  // namespace orlun::sync
