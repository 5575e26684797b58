#pragma once
// Handing freed heap memory back to the system.
//
// glibc keeps memory that was freed in its arenas resident unless it lies at the very top of
// one: after a pass that builds and drops lists of every song of a large library, tens of
// megabytes stay counted to the process until the same sizes are asked for again. Called
// once such a pass has ended, not in loops: the trim walks the arenas' free lists.
//
// The walk over a large heap takes tens of milliseconds, so it runs on a worker thread:
// glibc locks one arena at a time while it trims it, and a thread that allocates from that
// arena meanwhile waits only for that arena's part.
//
// Thread: any.

#include <QtGlobal>

namespace orlun {

// Returns the free pages of every malloc arena to the system (malloc_trim), on a worker
// thread; a request while a trim runs gives one more trim after it. Nothing where the C
// library has no such call.
void trimFreedHeapSoon();

// How many trims have ended so far (measurements wait for the one they asked for).
quint64 heapTrimsEnded() noexcept;

}  // namespace orlun
