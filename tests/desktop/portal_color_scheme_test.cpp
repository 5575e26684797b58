// The desktop's colour scheme read from the desktop portal over a private session bus, and
// followed when the portal announces a change.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include "host/host_test_support.h"
#include "desktop/portal_color_scheme.h"

namespace orlun {
namespace {

class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
public Q_SLOTS:
    // The portal wraps the value twice, as xdg-desktop-portal does.
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(0))));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

template <typename F>
bool spinUntil(F done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(PortalColorScheme, FollowsThePortal) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    const QString name = QStringLiteral("orlun-portal");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        FakeSettingsPortal portal;
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        PortalColorScheme scheme;
        EXPECT_FALSE(scheme.dark());  // light until the portal answers
        ASSERT_TRUE(spinUntil([&] { return scheme.dark(); }));

        // The desktop switches to light: SettingChanged with the plain value.
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(uint(2)));
        ASSERT_TRUE(bus.send(signal));
        ASSERT_TRUE(spinUntil([&] { return !scheme.dark(); }));
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST(PortalColorScheme, UnwrapsNestedValues) {
    EXPECT_TRUE(PortalColorScheme::isDark(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))))));
    EXPECT_TRUE(PortalColorScheme::isDark(uint(1)));
    EXPECT_FALSE(PortalColorScheme::isDark(uint(2)));
    EXPECT_FALSE(PortalColorScheme::isDark(QVariant()));
}

}  // namespace
}  // namespace orlun

#include "portal_color_scheme_test.moc"
