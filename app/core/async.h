#pragma once
// Coroutine glue over QCoro. Thread: main thread only.
//
// Rules: a task started without waiting catches every exception at its top (startDetached);
// after each co_await check a QPointer to anything that may be gone; copy values into
// workers (runInWorker) and return values out.

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace orlun {

// Runs a task to its end without waiting for it; any exception is dropped.
void startDetached(QCoro::Task<> task);

// Starts `make()` without waiting, only while `guard` exists; the task's own body must
// still check the guard after each co_await.
template <typename Make>
void startGuarded(QObject* guard, Make&& make) {
    QPointer<QObject> g(guard);
    if (!g) return;
    startDetached(make());
}

// Runs fn on a background worker with the copied arguments and resumes on the main loop
// with its result. Exceptions thrown by fn are rethrown at the co_await.
template <typename Fn>
auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    QFuture<R> future = QtConcurrent::run(std::move(fn));
    // QtConcurrent wraps the worker's exception; rethrow the original one.
    try {
        co_await future;
        if constexpr (std::is_void_v<R>) {
            future.waitForFinished();
        } else {
            future.waitForFinished();
            co_return future.result();
        }
    } catch (const QUnhandledException& e) {
        if (e.exception()) std::rethrow_exception(e.exception());
        throw;
    }
}

// A serial lane: operations run one after another in call order. Each waits for the
// previous one to end (its failure is not passed on), then runs.
class SerialLane {
public:
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> op) {
        QFuture<void> previous = _tail;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        _tail = done->future();
        struct Finish {
            std::shared_ptr<QPromise<void>> p;
            ~Finish() { p->finish(); }
        } finish{done};
        if (previous.isValid() && !previous.isFinished()) co_await previous;
        co_return co_await op();
    }

    // True while an operation is queued or running.
    bool busy() const { return _tail.isValid() && !_tail.isFinished(); }

    // Later operations no longer wait for what is queued now (e.g. after a stuck step).
    void detach() { _tail = QFuture<void>(); }

private:
    QFuture<void> _tail;
};

}  // namespace orlun
