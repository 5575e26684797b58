/*
 * Routes a call to the handler registered for its channel and turns the outcome into a result or
 * an exception. Host calls enter dispatch() directly, while calls to the App first pass through
 * the event loop. dispatch() runs the handler as a detached task and waits on an Answer shared
 * with it, so the wait can end when the handler's owner is destroyed, even if the handler itself
 * is still suspended. The first outcome to settle the Answer wins, and later ones are ignored.
 */
#include "core/channel_hub.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <memory>

#include <qcoro/qcorofuture.h>

#include "core/async.h"
#include "core/errors.h"

namespace orlun {

namespace {

// One call's answer: filled once, by whichever comes first (the handler or its owner's end).
struct Answer {
    enum Kind { pending, value, platform, notImplemented, other };
    Kind kind = pending;
    QVariant result;
    QString code, message;
    QVariant details;
    QPromise<void> done;
    // Finishing the promise releases the waiting dispatch(), so the result or error fields must be
    // filled in before this call.
    bool settle(Kind k) {
        if (kind != pending) return false;
        kind = k;
        done.finish();
        return true;
    }
};

}  // namespace

ChannelHub::ChannelHub(QObject* parent) : QObject(parent) {}
ChannelHub::~ChannelHub() = default;

// A second registration for the same channel replaces the first, as insert() overwrites an
// existing key.
void ChannelHub::setHostHandler(const QString& channel, QObject* owner, Handler handler) {
    _host.insert(channel, Entry{owner, std::move(handler)});
}
void ChannelHub::setAppHandler(const QString& channel, QObject* owner, Handler handler) {
    _app.insert(channel, Entry{owner, std::move(handler)});
}
void ChannelHub::removeHostHandler(const QString& channel) { _host.remove(channel); }
void ChannelHub::removeAppHandler(const QString& channel) { _app.remove(channel); }

QCoro::Task<QVariant> ChannelHub::callHost(QString channel, QString method, QVariant argument) {
    co_return co_await dispatch(_host, std::move(channel), std::move(method), std::move(argument));
}

QCoro::Task<QVariant> ChannelHub::callApp(QString channel, QString method, QVariant argument) {
    // Queue onto the main loop first, as a platform message would arrive.
    QPointer<ChannelHub> self(this);
    {
        QPromise<void> queued;
        queued.start();
        QFuture<void> f = queued.future();
        QMetaObject::invokeMethod(
            this, [p = std::make_shared<QPromise<void>>(std::move(queued))] { p->finish(); },
            Qt::QueuedConnection);
        co_await f;
    }
    // If the hub is destroyed first, its queued call is discarded and the promise dies with it,
    // which also ends the wait. The hub's members must not be touched then.
    if (!self) throw NotImplementedError(channel, method);
    co_return co_await dispatch(_app, std::move(channel), std::move(method), std::move(argument));
}

void ChannelHub::sendToApp(const QString& channel, const QString& method, const QVariant& argument) {
    QMetaObject::invokeMethod(
        this,
        [this, channel, method, argument] {
            // The values are passed as parameters, which the coroutine frame copies; captures
            // would be gone with the lambda object once the coroutine suspended.
            startDetached([](ChannelHub* hub, QString c, QString m, QVariant a) -> QCoro::Task<> {
                co_await hub->dispatch(hub->_app, c, m, a);
            }(this, channel, method, argument));
        },
        Qt::QueuedConnection);
}

QCoro::Task<QVariant> ChannelHub::dispatch(QHash<QString, Entry>& table, QString channel,
                                           QString method, QVariant argument) {
    auto it = table.find(channel);
    if (it == table.end() || !it->owner || !it->handler) {
        throw NotImplementedError(channel, method);
    }
    // Copied out of the table, since a handler may be replaced or removed during the call, which
    // would leave the iterator invalid.
    QPointer<QObject> owner = it->owner;
    Handler handler = it->handler;

    auto answer = std::make_shared<Answer>();
    answer->done.start();
    QFuture<void> finished = answer->done.future();

    // The owner's end answers not-implemented if the handler has not answered yet.
    QMetaObject::Connection gone = connect(owner, &QObject::destroyed, this, [answer] {
        answer->settle(Answer::notImplemented);
    });

    // The task holds its own copy of the handler and a share of the Answer, so both outlive a
    // dispatch() that has returned early.
    startDetached([](Handler h, QString m, QVariant a, std::shared_ptr<Answer> ans) -> QCoro::Task<> {
        try {
            QVariant r = co_await h(m, a);
            // After the owner's end has settled the call, a late result must not alter an Answer
            // that may be being read.
            if (ans->kind == Answer::pending) ans->result = std::move(r);
            ans->settle(Answer::value);
        } catch (const PlatformError& e) {
            if (ans->kind == Answer::pending) {
                ans->code = e.code();
                ans->message = e.message();
                ans->details = e.details();
            }
            ans->settle(Answer::platform);
        } catch (const NotImplementedError&) {
            ans->settle(Answer::notImplemented);
        } catch (const std::exception& e) {
            if (ans->kind == Answer::pending) {
                ans->code = QStringLiteral("error");
                ans->message = QString::fromUtf8(e.what());
            }
            ans->settle(Answer::other);
        } catch (...) {
            if (ans->kind == Answer::pending) ans->code = QStringLiteral("error");
            ans->settle(Answer::other);
        }
    }(handler, method, argument, answer));

    // A handler that never suspends has already settled the Answer by now, so there is nothing to
    // wait for.
    if (!finished.isFinished()) co_await finished;
    // The connection holds a share of the Answer; left in place, each call would add one more
    // until the owner is destroyed.
    disconnect(gone);

    switch (answer->kind) {
    case Answer::value:
        co_return answer->result;
    case Answer::platform:
    // Other exceptions reach the caller as a PlatformError too, with the code "error" and, for a
    // std::exception, its what() text as the message.
    case Answer::other:
        throw PlatformError(answer->code, answer->message, answer->details);
    default:
        throw NotImplementedError(channel, method);
    }
}

}  // namespace orlun
