/*
 * Holds the one process-wide set of hooks, created on first use.
 */
#include "ui/library/library_hooks.h"

namespace orlun {

LibraryHooks& LibraryHooks::get() {
    static LibraryHooks hooks;
    return hooks;
}

}  // namespace orlun
