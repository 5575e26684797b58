/*
 * Registers coroutine handlers on a ChannelHub, calls them from the host's and the app's side, and
 * checks what reaches the caller: a value, a PlatformError with its details, or a
 * NotImplementedError. A blocking helper turns the awaited value or exception into a plain struct,
 * so both directions share the same assertions. Handlers are tied to an owner object, which two
 * tests destroy before or during a call. Where delivery is queued, the event loop has to run
 * before the effect can be seen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/errors.h"
#include "support/wait_for.h"

using namespace orlun;

namespace {
// Answers: "echo" -> its argument, "fail" -> PlatformError, anything else -> not implemented.
QCoro::Task<QVariant> handler(QString method, QVariant arg) {
    if (method == QLatin1String("echo")) co_return arg;
    if (method == QLatin1String("fail")) {
        // Thrown inside a coroutine, the exception is kept in the task and comes out where the
        // task is awaited.
        throw PlatformError("denied", "no access", QVariantMap{{"why", 7}});
    }
    throw NotImplementedError("c", method);
}

enum class Outcome { value, platform, notImplemented };
// `value` holds the answer for Outcome::value but the error's details for Outcome::platform;
// `code` is filled for the latter only.
struct Result {
    Outcome outcome;
    QVariant value;
    QString code;
};

// `fromHost` names the calling side, so true goes to callApp and a handler set with setAppHandler.
// Exceptions of other types pass through to the test.
Result call(ChannelHub& hub, bool fromHost, const QString& channel, const QString& method,
            const QVariant& arg = {}) {
    try {
        QVariant v = test::waitFor(fromHost ? hub.callApp(channel, method, arg)
                                             : hub.callHost(channel, method, arg));
        return {Outcome::value, v, {}};
    } catch (const PlatformError& e) {
        return {Outcome::platform, e.details(), e.code()};
    } catch (const NotImplementedError&) {
        return {Outcome::notImplemented, {}, {}};
    }
}
}  // namespace

TEST(ChannelHub, AnswersResultPlatformErrorOrNotImplementedInBothDirections) {
    ChannelHub hub;
    QObject owner;
    hub.setHostHandler("orlun/win", &owner, handler);
    hub.setAppHandler("orlun/files", &owner, handler);

    for (bool fromHost : {false, true}) {
        const QString ch = fromHost ? "orlun/files" : "orlun/win";
        SCOPED_TRACE(ch.toStdString());
        Result r = call(hub, fromHost, ch, "echo", 42);
        EXPECT_EQ(r.outcome, Outcome::value);
        EXPECT_EQ(r.value.toInt(), 42);
        r = call(hub, fromHost, ch, "fail");
        EXPECT_EQ(r.outcome, Outcome::platform);
        EXPECT_EQ(r.code, "denied");
        EXPECT_EQ(r.value.toMap().value("why").toInt(), 7);
        EXPECT_EQ(call(hub, fromHost, ch, "other").outcome, Outcome::notImplemented);
        // The call above reaches a handler that refuses the method; this one finds no handler on
        // the channel. The caller can't tell them apart.
        EXPECT_EQ(call(hub, fromHost, "orlun/none", "echo").outcome, Outcome::notImplemented);
    }
}

TEST(ChannelHub, HandlerWhoseOwnerIsGoneAnswersNotImplemented) {
    ChannelHub hub;
    auto owner = std::make_unique<QObject>();
    hub.setHostHandler("orlun/media", owner.get(), handler);
    // The handler is a free function that would still answer 1, so only the owner's end can make
    // the outcome differ.
    owner.reset();
    EXPECT_EQ(call(hub, false, "orlun/media", "echo", 1).outcome, Outcome::notImplemented);
}

TEST(ChannelHub, OwnerDestroyedWhileACallIsPendingAnswersInsteadOfHanging) {
    ChannelHub hub;
    ManualClock clock;
    auto owner = std::make_unique<QObject>();
    hub.setHostHandler("orlun/slow", owner.get(), [&](QString, QVariant) -> QCoro::Task<QVariant> {
        co_await sleepFor(clock, 1000);  // never reached: the owner goes first
        co_return QVariant(1);
    });
    bool answered = false;
    bool notImplemented = false;
    // Takes its state as parameters, not captures: a lambda's captures live in the lambda object,
    // while parameters are kept in the coroutine's own frame.
    auto caller = [](ChannelHub& h, bool& ni, bool& done) -> QCoro::Task<> {
        try {
            co_await h.callHost("orlun/slow", "m");
        } catch (const NotImplementedError&) {
            ni = true;
        }
        done = true;
    };
    auto task = caller(hub, notImplemented, answered);
    // The call is now suspended on the manual clock, which nobody has advanced.
    EXPECT_FALSE(answered);
    owner.reset();
    // The answer may need several loop rounds. The bound of 20 makes a missing answer fail the
    // test instead of blocking it.
    for (int i = 0; i < 20 && !answered; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(notImplemented);
    clock.advance(2000);  // the late handler finishing must not answer twice
    QCoreApplication::processEvents();
}

TEST(ChannelHub, SendToAppIsQueuedOnTheLoop) {
    ChannelHub hub;
    QObject owner;
    QVariantList got;
    hub.setAppHandler("orlun/files", &owner, [&](QString m, QVariant a) -> QCoro::Task<QVariant> {
        if (m == "onFileDrag") got.append(a);
        co_return QVariant();
    });
    hub.sendToApp("orlun/files", "onFileDrag", QVariantMap{{"state", "enter"}});
    EXPECT_TRUE(got.isEmpty());  // not delivered synchronously
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].toMap().value("state").toString(), "enter");
}
