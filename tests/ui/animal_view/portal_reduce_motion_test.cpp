// The desktop's request to disable animations, read from the desktop portal over a private
// session bus into the animation gate, and followed when the portal announces a change.

#include "ui/animal_view/portal_reduce_motion.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include "host/fake_settings_portal.h"
#include "host/host_test_support.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

template <typename F>
bool spinUntil(F done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(PortalReduceMotion, FollowsThePortalIntoTheGate) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    AnimationGate& gate = AnimationGate::instance();
    const QString name = QStringLiteral("orlun-portal-motion");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        test::FakeSettingsPortal portal(
            bus, {{{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}, false}});
        ASSERT_TRUE(portal.registered());

        PortalReduceMotion reader(gate);
        EXPECT_FALSE(gate.reducedMotion());  // animations on until the portal answers
        ASSERT_TRUE(spinUntil([&] { return gate.reducedMotion(); }));

        ASSERT_TRUE(portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true));
        ASSERT_TRUE(spinUntil([&] { return !gate.reducedMotion(); }));
    }
    QDBusConnection::disconnectFromBus(name);
    gate.setReducedMotion(false);
}

TEST(PortalReduceMotion, ReducesOnlyForAFalseFlag) {
    EXPECT_TRUE(PortalReduceMotion::reduces(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))))));
    EXPECT_TRUE(PortalReduceMotion::reduces(false));
    EXPECT_FALSE(PortalReduceMotion::reduces(true));
    EXPECT_FALSE(PortalReduceMotion::reduces(QVariant()));
    EXPECT_FALSE(PortalReduceMotion::reduces(uint(0)));
}

}  // namespace
}  // namespace orlun
