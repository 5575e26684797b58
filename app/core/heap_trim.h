#pragma once
// Handing freed heap memory back to the system.
//
// glibc keeps memory that was freed in its arenas resident unless it lies at the very top of
// one: after a pass that builds and drops lists of every song of a large library, tens of
// megabytes stay counted to the process until the same sizes are asked for again. Called
// once such a pass has ended, not in loops: the trim walks the arenas' free lists.
//
// Thread: any.

namespace orlun {

// Returns the free pages of every malloc arena to the system (malloc_trim); nothing where the
// C library has no such call.
void trimFreedHeap() noexcept;

}  // namespace orlun
