#include <gtest/gtest.h>

#include "main_window.h"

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
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindow::initialGeometry(c.available), c.expected);
    }
}

TEST(MainWindow, BackgroundFollowsTheColourScheme) {
    EXPECT_EQ(MainWindow::backgroundFor(true), QColor(11, 20, 29));
    EXPECT_EQ(MainWindow::backgroundFor(false), QColor(245, 249, 252));
}
