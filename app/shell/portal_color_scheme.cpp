/*
 * Follows the desktop's dark or light preference through the settings portal on the session bus.
 * The constructor asks for the current value without blocking and subscribes to later changes;
 * both paths end in set(), which emits changed() only when the value differs. Without a session
 * bus the initial value stays.
 */
#include "shell/portal_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace orlun {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
}  // namespace

PortalColorScheme::PortalColorScheme(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << appearance << colorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // On an error, such as the 2000 ms timeout, the former value stays.
        if (!reply.isError()) set(isDark(reply.value()));
        w->deleteLater();
    });
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

// The value can arrive wrapped in more than one variant, so the loop unwraps until a plain value
// is left. Only 1 means dark; 0, 2 or something that isn't a number gives false.
bool PortalColorScheme::isDark(QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v.toUInt() == 1;
}

void PortalColorScheme::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns == appearance && key == colorScheme) set(isDark(value.variant()));
}

void PortalColorScheme::set(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    Q_EMIT changed();
}

}  // namespace orlun
