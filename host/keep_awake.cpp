/*
 * Holds at most one idle inhibition over D-Bus and gives it back when asked or on destruction. A
 * request enters through set(), waits its turn in the lane and reaches apply(), which tries the
 * screen saver first and the portal second. The one that grants it leaves a record in _held, with
 * a cookie or a request path, and release() reads that record to choose the matching call.
 */
#include "keep_awake.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

namespace orlun {

namespace {
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
constexpr uint portalIdleFlag = 8;
constexpr int callTimeoutMs = 5000;
}  // namespace

KeepAwake::KeepAwake(const QDBusConnection& bus, QObject* parent) : QObject(parent), _bus(bus) {}

KeepAwake::~KeepAwake() { release(); }

QCoro::Task<> KeepAwake::set(bool on) {
    // The queued lambda holds only a weak pointer, so a turn that comes after destruction does
    // nothing.
    QPointer<KeepAwake> self(this);
    auto task = _lane.run<void>([self, on]() -> QCoro::Task<> {
        if (self) co_await self->apply(on);
    });
    co_await std::move(task);
}

QCoro::Task<> KeepAwake::apply(bool on) {
    // Because the lane runs one request at a time, _awake is settled here, and repeated requests
    // never take a second inhibition.
    if (on == _awake) co_return;
    if (!on) {
        _awake = false;
        release();
        co_return;
    }
    QPointer<KeepAwake> self(this);
    auto viaScreenSaver = inhibitScreenSaver();
    const bool granted = co_await std::move(viaScreenSaver);
    // The object may have been deleted during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    if (granted) {
        _awake = true;
        co_return;
    }
    auto viaPortal = inhibitPortal();
    const bool portalGranted = co_await std::move(viaPortal);
    if (!self) co_return;
    _awake = portalGranted;
}

QCoro::Task<bool> KeepAwake::inhibitScreenSaver() {
    if (!_bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath,
                                                       screenSaverService, QStringLiteral("Inhibit"));
    call << QStringLiteral("Orlun Player") << QString::fromLatin1(reason);
    QPointer<KeepAwake> self(this);
    QDBusPendingCall pending = _bus.asyncCall(call, callTimeoutMs);
    co_await pending;
    QDBusPendingReply<uint> reply(pending);
    if (!self || reply.isError()) co_return false;
    _held = Held::screenSaver;
    _cookie = reply.value();
    co_return true;
}

QCoro::Task<bool> KeepAwake::inhibitPortal() {
    if (!_bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                       QStringLiteral("Inhibit"));
    call << QString() << portalIdleFlag
         << QVariantMap{{QStringLiteral("reason"), QString::fromLatin1(reason)}};
    QPointer<KeepAwake> self(this);
    QDBusPendingCall pending = _bus.asyncCall(call, callTimeoutMs);
    co_await pending;
    QDBusPendingReply<QDBusObjectPath> reply(pending);
    if (!self || reply.isError()) co_return false;
    _held = Held::portal;
    // The portal grants a request object rather than a number; its path must be kept, since
    // calling Close on it ends the inhibition.
    _request = reply.value().path();
    co_return true;
}

// Sends the call without waiting for a reply, which lets the destructor use it too. The record is
// cleared whatever the service answers, so a second call sends nothing.
void KeepAwake::release() {
    if (_held == Held::screenSaver) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("UnInhibit"));
        call << _cookie;
        _bus.asyncCall(call, callTimeoutMs);
    } else if (_held == Held::portal) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, _request, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Close"));
        _bus.asyncCall(call, callTimeoutMs);
    }
    _held = Held::none;
    _cookie = 0;
    _request.clear();
}

}  // namespace orlun
