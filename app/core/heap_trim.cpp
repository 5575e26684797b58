#include "core/heap_trim.h"

#include <QThreadPool>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orlun {

namespace {

// 0: no trim runs; 1: one runs; 2: one runs and another was asked for meanwhile.
std::atomic<int> trimState{0};
std::atomic<quint64> trimsEnded{0};

void trimWhileAsked() {
    for (;;) {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        trimsEnded.fetch_add(1);
        // Another request came in during this trim: what it freed is trimmed too.
        int state = 1;
        if (trimState.compare_exchange_strong(state, 0)) return;
        trimState.store(1);
    }
}

}  // namespace

void trimFreedHeapSoon() {
    int state = trimState.load();
    for (;;) {
        if (state == 0) {
            if (!trimState.compare_exchange_weak(state, 1)) continue;
            QThreadPool::globalInstance()->start(trimWhileAsked);
            return;
        }
        // A trim runs: it goes round once more (unless it ended just now; then start one).
        if (trimState.compare_exchange_weak(state, 2)) return;
    }
}

quint64 heapTrimsEnded() noexcept { return trimsEnded.load(); }

}  // namespace orlun
