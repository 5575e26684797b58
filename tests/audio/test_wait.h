#pragma once
// Runs a task to its end in a nested loop (tests only) and passes its failure on, which
// QCoro::waitFor of this QCoro version does not do (it would wait forever).

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun::testing {

template <typename T>
T finish(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto run = [&]() -> QCoro::Task<> {
            try {
                value.emplace(co_await std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(run());
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
}

}  // namespace orlun::testing
