#include "core/async.h"

namespace orlun {

void startDetached(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            // Failures of work started without waiting are dropped; the state stays as it was.
        }
    }(std::move(task));
}

}  // namespace orlun
