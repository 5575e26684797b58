/*
 * Checks where the player window opens, its two background colours and how it follows the
 * desktop's colour scheme. The first two tests call static functions on plain values and need no
 * window. The last one runs again in a child process on a private session bus; there the fake
 * portal must be registered before the window is made, because the window reads the scheme at that
 * moment.
 */
#include <gtest/gtest.h>

#include "main_window.h"

#include "host/fake_settings_portal.h"
#include "host/host_test_support.h"
#include "support/wait_until.h"

using namespace orlun;

TEST(MainWindow, PlacedCentredAndNeverOffScreen) {
    struct Case {
        QRect available;
        QRect expected;
    } cases[] = {
        {QRect(), QRect(170, 90, 1100, 720)},                       // no screen: 1440 x 900
        {QRect(0, 0, 1920, 1080), QRect(410, 180, 1100, 720)},
        {QRect(0, 0, 1024, 700), QRect(0, 0, 1024, 700)},           // small screen: fits exactly
        {QRect(1920, 25, 1280, 775), QRect(2010, 52, 1100, 720)},   // second monitor, top panel
    };
    // The window is centred in the free area: on the second monitor x is 1920 + (1280 - 1100) / 2
    // = 2010 and y is 25 + 55 / 2 = 52, rounded down.
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindow::initialGeometry(c.available), c.expected);
    }
}

TEST(MainWindow, BackgroundFollowsTheColourScheme) {
    EXPECT_EQ(MainWindow::backgroundFor(true), QColor(11, 20, 29));
    EXPECT_EQ(MainWindow::backgroundFor(false), QColor(245, 249, 252));
}

// The window reads the desktop's colour scheme from the portal when it is made and follows
// the portal's change announcements.
TEST(MainWindow, FollowsThePortalsColourScheme) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    const QString name = QStringLiteral("orlun-portal-window");
    const QString ns = QStringLiteral("org.freedesktop.appearance");
    const QString key = QStringLiteral("color-scheme");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        test::FakeSettingsPortal portal(bus, {{{ns, key}, uint(1)}});
        ASSERT_TRUE(portal.registered());
        MainWindow window;
        const auto background = [&] { return window.palette().color(QPalette::Window); };
        ASSERT_TRUE(test::waitUntil([&] { return background() == MainWindow::backgroundFor(true); }));

        // In the portal's color-scheme, 1 means prefer dark and 2 prefer light.
        ASSERT_TRUE(portal.change(ns, key, uint(2)));
        ASSERT_TRUE(test::waitUntil([&] { return background() == MainWindow::backgroundFor(false); }));
        ASSERT_TRUE(portal.change(ns, key, uint(1)));
        ASSERT_TRUE(test::waitUntil([&] { return background() == MainWindow::backgroundFor(true); }));
    }
    // The block above ends first, so the window and the portal are gone before the connection's
    // name is given up.
    QDBusConnection::disconnectFromBus(name);
}
