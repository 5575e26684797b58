#include "ui/animal_view/portal_reduce_motion.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "widgets/animation_gate.h"

namespace orlun {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNs = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");
}  // namespace

PortalReduceMotion::PortalReduceMotion(AnimationGate& gate, QObject* parent)
    : QObject(parent), _gate(gate) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << interfaceNs << enableAnimations;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError()) _gate.setReducedMotion(reduces(reply.value()));
        w->deleteLater();
    });
    // The whole message: its value is a variant, which a typed slot does not receive.
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
}

bool PortalReduceMotion::reduces(QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

void PortalReduceMotion::onSettingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 3) return;
    if (args.at(0).toString() == interfaceNs && args.at(1).toString() == enableAnimations)
        _gate.setReducedMotion(reduces(args.at(2)));
}

}  // namespace orlun
