/*
 * Cuts long main-loop work into short slices with event-loop waits between them. The batch runners
 * ask the stopwatch whether another step fits, and writeSlice feeds the measured commit time back,
 * so that later slices stop sooner after slow commits. pacedLocalKeys pages through keys on top of
 * pacedBatches, while pacedLoop does without transactions. The Pace is held by reference across
 * the waits, so it must outlive the task.
 */
#include "sync/base/pace.h"

#include "sync/store/sync_store.h"

#include <algorithm>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace orlun {

QCoro::Task<> Pace::rest() {
    auto wait = QCoro::sleepFor(std::chrono::milliseconds(kRestMs));
    co_await std::move(wait);
    _watch.restart();
}

QCoro::Task<> Pace::maybeRest() {
    if (sliceUsed()) {
        auto wait = rest();
        co_await std::move(wait);
    }
}

// After a 4,000 µs commit, quick ones lower the reserve to 3,000, then 2,250. The cap of 5,000
// leaves the steps about 3,000 µs of the slice however slow a commit was.
void Pace::noteCommitUs(qint64 us) {
    // The newest commit, or a slowly fading memory of a slower one.
    _commitReserveUs = std::min(kMaxCommitReserveUs, std::max(us, _commitReserveUs * 3 / 4));
}

void Pace::writeSlice(SyncStore& store, const std::function<void()>& work) {
    qint64 workUs = 0;
    store._tx([&] {
        work();
        // Read as the last act inside the transaction, so the time from here until _tx returns
        // counts as the commit.
        workUs = elapsedUs();
    });
    noteCommitUs(elapsedUs() - workUs);
}

QCoro::Task<> Pace::restAfterWrites(SyncStore& store, std::function<bool()> keepGoing) {
    auto wait = rest();
    co_await std::move(wait);
    // keepGoing is asked before the store is touched, because the store may have gone during the
    // wait just before.
    for (int waited = 0; waited < kLogWaitMs && keepGoing() && store.logCatchUpPending(); waited += 2) {
        auto more = QCoro::sleepFor(std::chrono::milliseconds(2));
        co_await std::move(more);
    }
    // rest() has already restarted the stopwatch, but the extra waits would otherwise count
    // against the next slice.
    _watch.restart();
}

QCoro::Task<bool> pacedBatches(SyncStore& store, qsizetype count, Pace& pace,
                               std::function<void(qsizetype index)> step,
                               std::function<bool()> keepGoing) {
    qsizetype next = 0;
    while (next < count) {
        if (!keepGoing()) co_return false;
        pace.writeSlice(store, [&] {
            // The first step runs without asking sliceLeft, so each slice advances even when the
            // time is already used up.
            step(next++);
            while (next < count && pace.sliceLeft()) step(next++);
        });
        auto wait = pace.restAfterWrites(store, keepGoing);
        co_await std::move(wait);
    }
    co_return keepGoing();
}

QCoro::Task<bool> pacedLocalKeys(SyncStore& store, QString prefix, Pace& pace,
                                 std::function<void(const QString& key, const QString& value)> step,
                                 std::function<bool()> keepGoing) {
    std::optional<QString> after;
    for (;;) {
        if (!keepGoing()) co_return false;
        const auto page = store.localPage(prefix, after, kLocalPage);
        if (page.empty()) break;
        // The cursor is a key and not an offset, so steps that delete their keys do not shift the
        // next page.
        after = page.back().first;
        auto run = pacedBatches(
            store, qsizetype(page.size()), pace,
            [&](qsizetype i) { step(page[size_t(i)].first, page[size_t(i)].second); }, keepGoing);
        if (!co_await std::move(run)) co_return false;
        // A short page is the last one. With exactly 1,000 keys the page is full, so one more read
        // is needed to find the end.
        if (page.size() < size_t(kLocalPage)) break;
    }
    co_return keepGoing();
}

QCoro::Task<bool> pacedLoop(qsizetype count, Pace& pace, std::function<void(qsizetype index)> step,
                            std::function<bool()> keepGoing) {
    for (qsizetype i = 0; i < count; ++i) {
        step(i);
        if (pace.sliceUsed()) {
            auto wait = pace.rest();
            co_await std::move(wait);
            // Asked only after a rest, the one place where other work of the loop can run in
            // between. A loop that fits in one slice answers true without asking.
            if (!keepGoing()) co_return false;
        }
    }
    co_return true;
}

}  // namespace orlun
