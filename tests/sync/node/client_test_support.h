#pragma once
// Running client tasks in the background of a test and reading their failures.

#include "core/async.h"
#include "sync/transport/sync_exception.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace orlun::test {

template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        T v = co_await std::move(task);
        out->value = std::move(v);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Starts the task now; its outcome fills in as the loop runs.
template <class T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    startDetached(runInto<T>(std::move(task), out));
    return out;
}

// The SyncException of a failed outcome (a test failure when it succeeded or failed otherwise).
inline SyncException failureOf(const std::exception_ptr& error) {
    if (!error) {
        ADD_FAILURE() << "expected a failure";
        return SyncException(QStringLiteral("none"));
    }
    try {
        std::rethrow_exception(error);
    } catch (const SyncException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a SyncException: " << e.what();
    }
    return SyncException(QStringLiteral("other"));
}

}  // namespace orlun::test
