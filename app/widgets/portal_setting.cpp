/*
 * Both the first asynchronous Read and later SettingChanged signals end in unwrap and then
 * `changed`, so a listener gets one form of value whichever path brought it.
 */
#include "widgets/portal_setting.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace orlun {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
}  // namespace

PortalSetting::PortalSetting(QString nameSpace, QString key, QObject* parent)
    : QObject(parent), _nameSpace(std::move(nameSpace)), _key(std::move(key)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus there is neither a read nor a subscription, so the object stays silent.
    if (!bus.isConnected()) return;
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << _nameSpace << _key;
    // The call gives up after 2000 ms. The reply is handled from the event loop, so an owner that
    // connects to `changed` right after construction still gets it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError()) Q_EMIT changed(unwrap(reply.value()));
        w->deleteLater();
    });
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
}

// Loops because the depth of wrapping varies: a variant holding a variant holding 1 gives 1, and a
// plain 1 comes back as it is.
QVariant PortalSetting::unwrap(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

void PortalSetting::onSettingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 3) return;
    // The subscription covers the whole Settings interface, so both namespace and key must match.
    if (args.at(0).toString() == _nameSpace && args.at(1).toString() == _key) Q_EMIT changed(unwrap(args.at(2)));
}

}  // namespace orlun
