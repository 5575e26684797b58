#pragma once
// Order rules of the play queue: songs are compared by identity (the same object), never by
// path or id, so one song queued twice stays two entries. Pure functions; thread: any.

#include <QList>
#include <functional>
#include <memory>

#include "library/track.h"

namespace orlun {

// A queued song. Two entries are the same song only when they point at the same object.
using TrackRef = std::shared_ptr<const Track>;

// One shared object per song of a list of values (the media library hands out values).
QList<TrackRef> shareTracks(const QList<Track>& tracks);

// First position at or after `from` holding `song` (the same object), or -1.
int indexOfSame(const QList<TrackRef>& list, const TrackRef& song, int from = 0);
// Last position holding `song`, or -1.
int lastIndexOfSame(const QList<TrackRef>& list, const TrackRef& song);

// Puts the list in a random order (a uniform shuffle).
using Shuffler = std::function<void(QList<TrackRef>&)>;
void shuffleUniformly(QList<TrackRef>& songs);

struct QueueArrangement {
    QList<TrackRef> queue;
    int index = -1;
};

// The queue after shuffle was switched on or off while queue[index] plays. The up-next
// block (the `added` songs after the current one) stays directly behind it. On: the current
// song first, then the block, then every other song of `ordered` in random order. Off: the
// songs of `ordered` around the current song in their chosen order, with the block behind
// it. Requires 0 <= index < queue.size().
QueueArrangement arrangeForShuffle(const QList<TrackRef>& queue, int index, int added,
                                   const QList<TrackRef>& ordered, bool on,
                                   const Shuffler& shuffle);

// The position of `ordered` that leaves it when queue position `queuePos` (holding `song`)
// is removed, or -1 when `ordered` holds no such song. A song of the up-next block drops its
// first occurrence after the current song's; otherwise, when not shuffled and the same
// position of `ordered` holds the song, that one; else its first occurrence.
int orderedPositionToDrop(const QList<TrackRef>& ordered, const TrackRef& song,
                          const TrackRef& current, bool inUpNext, bool shuffled, int queuePos);

}  // namespace orlun
