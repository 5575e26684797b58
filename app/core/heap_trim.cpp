#include "core/heap_trim.h"

#include <QThreadPool>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orlun {

namespace {

enum TrimState : int {
    idle,          // no trim runs
    trimming,      // a trim runs
    trimmingAgain  // a trim runs and another was asked for meanwhile
};
std::atomic<int> trimState{idle};
std::atomic<quint64> trimsEnded{0};

void trimWhileAsked() {
    for (;;) {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        trimsEnded.fetch_add(1);
        // Another request came in during this trim: what it freed is trimmed too.
        int state = trimming;
        if (trimState.compare_exchange_strong(state, idle)) return;
        trimState.store(trimming);
    }
}

}  // namespace

void trimFreedHeapSoon() {
    int state = trimState.load();
    for (;;) {
        if (state == idle) {
            if (!trimState.compare_exchange_weak(state, trimming)) continue;
            QThreadPool::globalInstance()->start(trimWhileAsked);
            return;
        }
        // A trim runs: it goes round once more (unless it ended just now; then start one).
        if (trimState.compare_exchange_weak(state, trimmingAgain)) return;
    }
}

quint64 heapTrimsEnded() noexcept { return trimsEnded.load(); }

}  // namespace orlun
