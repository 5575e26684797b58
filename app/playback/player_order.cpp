/*
 * Works out how the playing queue and `ordered`, the list as chosen, follow each other when
 * shuffle is switched or a song is removed. With repeated songs the difficulty is picking the
 * right occurrence. Both larger functions therefore find the current song in `ordered` first, look
 * for an up-next song behind it, and then look elsewhere while skipping the current song's own
 * entry. Apart from the shuffle, which reorders its argument, results are returned as new values
 * for the caller to apply.
 */
#include "playback/player_order.h"

#include <QRandomGenerator>
#include <algorithm>

namespace orlun {

QList<TrackRef> shareTracks(const QList<Track>& tracks) {
    QList<TrackRef> out;
    out.reserve(tracks.size());
    // Equal tracks still become separate objects, so a track listed twice yields two distinct
    // entries.
    for (const Track& t : tracks) out.append(std::make_shared<const Track>(t));
    return out;
}

int indexOfSame(const QList<TrackRef>& list, const TrackRef& song, int from) {
    for (int i = std::max(0, from); i < list.size(); ++i) {
        if (list[i] == song) return i;
    }
    return -1;
}

int lastIndexOfSame(const QList<TrackRef>& list, const TrackRef& song) {
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (list[i] == song) return i;
    }
    return -1;
}

void shuffleUniformly(QList<TrackRef>& songs) {
    std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::global());
}

namespace {

// First position holding `song` other than `skip`, or -1.
int indexOfSameExcept(const QList<TrackRef>& list, const TrackRef& song, int skip) {
    for (int i = 0; i < list.size(); ++i) {
        if (i != skip && list[i] == song) return i;
    }
    return -1;
}

}  // namespace

QueueArrangement arrangeForShuffle(const QList<TrackRef>& queue, int index, int added,
                                   const QList<TrackRef>& ordered, bool on,
                                   const Shuffler& shuffle) {
    const TrackRef current = queue[index];
    // `added` may exceed what is left: with 5 songs, index 3 and added 4, the end is 5 instead of
    // 8 and the block holds one song.
    const int blockEnd = std::min<int>(int(queue.size()), index + 1 + std::max(0, added));
    const QList<TrackRef> block = queue.mid(index + 1, blockEnd - index - 1);

    // Take the up-next songs out of the chosen order, so that each appears once.
    QList<TrackRef> rest = ordered;
    int p = indexOfSame(rest, current);
    for (const TrackRef& song : block) {
        int j = indexOfSame(rest, song, p < 0 ? 0 : p + 1);
        if (j < 0) j = indexOfSameExcept(rest, song, p);
        if (j < 0) continue;
        rest.removeAt(j);
        // Removing an entry ahead of the current song moves that song down by one; without this,
        // `before` and `after` would be cut at the wrong place.
        if (j < p) --p;
    }

    QList<TrackRef> before;
    QList<TrackRef> after;
    if (p < 0) {
        // A current song missing from `ordered` goes in front of all the rest, so switching
        // shuffle off then gives index 0.
        after = rest;
    } else {
        before = rest.mid(0, p);
        after = rest.mid(p + 1);
    }

    QueueArrangement out;
    if (on) {
        // With `ordered` A B X C, B current and X up next, `before` is A and `after` is C. On
        // gives B X, then A and C in random order; off gives A B X C with index 1.
        QList<TrackRef> others = before + after;
        shuffle(others);
        out.queue.reserve(1 + block.size() + others.size());
        out.queue.append(current);
        out.queue.append(block);
        out.queue.append(others);
        out.index = 0;
    } else {
        out.queue.reserve(before.size() + 1 + block.size() + after.size());
        out.queue.append(before);
        out.queue.append(current);
        out.queue.append(block);
        out.queue.append(after);
        out.index = int(before.size());
    }
    return out;
}

int orderedPositionToDrop(const QList<TrackRef>& ordered, const TrackRef& song,
                          const TrackRef& current, bool inUpNext, bool shuffled, int queuePos) {
    if (inUpNext) {
        const int c = indexOfSame(ordered, current);
        // With `ordered` S C S, C current and S up next, the search starts at 2 and drops the
        // second S, not the first.
        const int j = indexOfSame(ordered, song, c < 0 ? 0 : c + 1);
        if (j >= 0) return j;
        // Never the current song's own entry.
        return indexOfSameExcept(ordered, song, c);
    }
    if (!shuffled && queuePos >= 0 && queuePos < ordered.size() && ordered[queuePos] == song) {
        return queuePos;
    }
    return indexOfSame(ordered, song);
}

}  // namespace orlun
