// Handing the freed heap back on a worker: every request is followed by a trim that ends,
// also one made right after the previous trim ended.

#include "core/heap_trim.h"

#include <QThreadPool>
#include <gtest/gtest.h>

namespace orlun {
namespace {

TEST(HeapTrim, EveryRequestIsFollowedByATrimThatEnds) {
    for (int round = 0; round < 3; ++round) {
        const quint64 before = heapTrimsEnded();
        trimFreedHeapSoon();
        trimFreedHeapSoon();  // while the first may run: at most one more
        QThreadPool::globalInstance()->waitForDone();
        const quint64 ended = heapTrimsEnded() - before;
        EXPECT_GE(ended, 1u) << round;
        EXPECT_LE(ended, 2u) << round;
    }
}

}  // namespace
}  // namespace orlun
