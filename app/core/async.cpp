#include "core/async.h"

#include "core/async_count.h"

namespace orlun {

namespace {
int detachedRunning = 0;
}  // namespace

void startDetached(QCoro::Task<> task) {
    ++detachedRunning;
    [](QCoro::Task<> t) -> QCoro::Task<> {
        struct Ended {
            ~Ended() { --detachedRunning; }
        } ended;
        try {
            co_await std::move(t);
        } catch (...) {
            // Failures of work started without waiting are dropped; the state stays as it was.
        }
    }(std::move(task));
}

int detachedTasksRunning() { return detachedRunning; }

}  // namespace orlun
