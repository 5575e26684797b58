// The desktop's colour scheme read from the desktop portal over a private session bus, and
// followed when the portal announces a change.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include "host/fake_settings_portal.h"
#include "host/host_test_support.h"
#include "desktop/portal_color_scheme.h"

namespace orlun {
namespace {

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
        test::FakeSettingsPortal portal(bus, {{{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}, uint(1)}});
        ASSERT_TRUE(portal.registered());

        PortalColorScheme scheme;
        EXPECT_FALSE(scheme.dark());  // light until the portal answers
        ASSERT_TRUE(spinUntil([&] { return scheme.dark(); }));

        // The desktop switches to light.
        ASSERT_TRUE(portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(2)));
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
