#pragma once
// A change of a mirrored playlist made on another device, shown to the user as a question
// (or, once kept, as a difference). Thread: any (plain value).

#include <QString>
#include <QStringList>
#include <optional>

namespace orlun {

enum class PlaylistChangeKind { edited, deleted };

struct PlaylistChange {
    QString appId;   // app playlist id
    QString syncId;  // sync playlist id
    QString name;    // the app playlist's name when the change was found
    PlaylistChangeKind kind = PlaylistChangeKind::edited;
    int added = 0;
    int removed = 0;
    bool reordered = false;
    std::optional<QString> renamedTo;
    int missing = 0;          // added songs without a file here
    QStringList missingIds;   // their canonical sync track ids, each once
    // The form of the sync playlist this change was computed from. An answer is applied only
    // while the sync playlist still has this form; it is not part of the change's value.
    QString shownForm;

    // Value equality over the ten fields above (not the form).
    bool operator==(const PlaylistChange& o) const {
        return appId == o.appId && syncId == o.syncId && name == o.name && kind == o.kind &&
               added == o.added && removed == o.removed && reordered == o.reordered &&
               renamedTo == o.renamedTo && missing == o.missing && missingIds == o.missingIds;
    }
    // Equal and computed from the same form.
    bool sameAs(const PlaylistChange& o) const { return *this == o && shownForm == o.shownForm; }
};

}  // namespace orlun
