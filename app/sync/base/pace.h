#pragma once
// Pace: the cooperative slicer of long work on the main loop. A slice of work may use
// 8 ms; a rest gives the loop 4 ms. pacedBatches runs a list of steps in slices, each slice
// inside one store transaction, with a rest after every slice.
//
// The stopwatch measures real work time (QElapsedTimer); the rest is a real wait of the
// event loop, so other work (input, painting, network) runs in between.
//
// Thread: the main loop.

#include <QElapsedTimer>
#include <functional>

#include <qcoro/qcorotask.h>

namespace orlun {

class SyncStore;

class Pace {
public:
    static constexpr qint64 kSliceUs = 8'000;
    static constexpr qint64 kRestMs = 4;

    Pace() { _watch.start(); }

    // Microseconds since the creation or the last rest or restart.
    qint64 elapsedUs() const { return _watch.nsecsElapsed() / 1000; }
    // Waits 4 ms on the event loop, then restarts the stopwatch.
    QCoro::Task<> rest();
    // More than 7,999 microseconds have passed since the last rest or restart.
    bool sliceUsed() const { return elapsedUs() > kSliceUs - 1; }
    // Rests only when the slice is used (sliceUsed).
    QCoro::Task<> maybeRest();
    // Restarts the stopwatch without waiting.
    void restart() { _watch.restart(); }

    // A slice's commit counts as part of its work: the steps stop early enough for the
    // expected commit time (learnt from the last commits) to fit in the 8 ms.
    // `nextUs` is what the next step is expected to take (a step that does much at once).
    bool sliceLeft(qint64 nextUs = 0) const { return elapsedUs() + _commitReserveUs + nextUs < kSliceUs; }
    // Runs `work` in one store transaction of this slice and learns the commit's time.
    void writeSlice(SyncStore& store, const std::function<void()>& work);

    // The rest after a slice of store writes: rest(), and then, while the store's log is
    // being copied back (and `keepGoing` holds, which must check that the store is still
    // there), further short waits (at most kLogWaitMs) so that the log can start over
    // before the next slice.
    QCoro::Task<> restAfterWrites(SyncStore& store, std::function<bool()> keepGoing);

    static constexpr qint64 kMaxCommitReserveUs = 5'000;
    static constexpr int kLogWaitMs = 250;

private:
    void noteCommitUs(qint64 us);

    QElapsedTimer _watch;
    qint64 _commitReserveUs = 0;
};

// Runs step(0) … step(count - 1) in order, in store transactions of one slice each (at least
// one step per slice, more while the stopwatch, with the expected commit time, shows less
// than 8,000 µs), resting after each slice. Before each slice the keep-going test is asked;
// when it fails the answer is false at once. Otherwise answers the test's value at the end. A failing step rolls its slice's
// transaction back and passes the failure on.
QCoro::Task<bool> pacedBatches(SyncStore& store, qsizetype count, Pace& pace,
                               std::function<void(qsizetype index)> step,
                               std::function<bool()> keepGoing);

// Runs step(key, value) on every local key under `prefix` (see SyncStore::localPage), read
// kLocalPage keys at a time and run as pacedBatches runs its steps. Steps may delete the
// keys they are given. Answers as pacedBatches does.
QCoro::Task<bool> pacedLocalKeys(SyncStore& store, QString prefix, Pace& pace,
                                 std::function<void(const QString& key, const QString& value)> step,
                                 std::function<bool()> keepGoing);
inline constexpr int kLocalPage = 1000;

// Runs step(0) … step(count - 1) on the loop without a store transaction, resting whenever
// a slice is used up; answers false as soon as the keep-going test fails after a rest.
QCoro::Task<bool> pacedLoop(qsizetype count, Pace& pace, std::function<void(qsizetype index)> step,
                            std::function<bool()> keepGoing);

}  // namespace orlun
