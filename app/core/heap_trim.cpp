#include "core/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orlun {

void trimFreedHeap() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace orlun
