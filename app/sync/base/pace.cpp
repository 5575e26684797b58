#include "sync/base/pace.h"

#include "sync/store/sync_store.h"

#include <chrono>
#include <qcoro/qcorotimer.h>

namespace orlun {

QCoro::Task<> Pace::rest() {
    auto wait = QCoro::sleepFor(std::chrono::milliseconds(kRestMs));
    co_await std::move(wait);
    _watch.restart();
}

QCoro::Task<> Pace::maybeRest() {
    if (elapsedUs() > kSliceUs - 1) {
        auto wait = rest();
        co_await std::move(wait);
    }
}

QCoro::Task<bool> pacedBatches(SyncStore& store, qsizetype count, Pace& pace,
                               std::function<void(qsizetype index)> step,
                               std::function<bool()> keepGoing) {
    qsizetype next = 0;
    while (next < count) {
        if (!keepGoing()) co_return false;
        store._tx([&] {
            step(next++);
            while (next < count && pace.elapsedUs() < Pace::kSliceUs) step(next++);
        });
        auto wait = pace.rest();
        co_await std::move(wait);
    }
    co_return keepGoing();
}

}  // namespace orlun
