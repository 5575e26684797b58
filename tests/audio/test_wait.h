#pragma once
// The audio and engine tests' name for running a task to its end in a nested loop.

#include "support/wait_for.h"

namespace orlun::testing {

template <typename T>
T finish(QCoro::Task<T> task) {
    return test::waitFor(std::move(task));
}

}  // namespace orlun::testing
