// The desktop's request to disable animations, read from the desktop portal over a private
// session bus into the animation gate, and followed when the portal announces a change.

#include "ui/animal_view/portal_reduce_motion.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include "host/host_test_support.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

class FakeAnimationsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(true)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(false)));
    }
};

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
        FakeAnimationsPortal portal;
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        PortalReduceMotion reader(gate);
        EXPECT_FALSE(gate.reducedMotion());  // animations on until the portal answers
        ASSERT_TRUE(spinUntil([&] { return gate.reducedMotion(); }));

        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
               << QVariant::fromValue(QDBusVariant(true));
        ASSERT_TRUE(bus.send(signal));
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

#include "portal_reduce_motion_test.moc"
