/*
 * Checks the value type for an animal's place, its text form, and the link that reports changes of
 * place.
 */
#include "ui/animal_escape/animal_spot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/animal_escape/animal_escape_link.h"

namespace orlun {
namespace {

TEST(AnimalSpot, ShiftEqualityAndText) {
    const AnimalSpot s{QPointF(100, 50), 60, 0.25};
    const AnimalSpot moved = s.shift();
    // The default shift adds 12 to x and 8 to y and leaves size and angle alone.
    EXPECT_EQ(moved.position, QPointF(112, 58));
    EXPECT_EQ(moved.size, 60);
    EXPECT_EQ(moved.angle, 0.25);
    EXPECT_EQ(s, (AnimalSpot{QPointF(100, 50), 60, 0.25}));
    EXPECT_NE(s, moved);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN equals nothing, itself included, so a spot holding one differs even from itself.
    const AnimalSpot odd{QPointF(1, 2), nan, 0};
    EXPECT_NE(odd, odd);
    EXPECT_EQ(s.toString(), QStringLiteral("AnimalSpot(QPointF(100.0, 50.0), h 60.0, a 0.25)"));
    // The text is the shortest that reads back as the same double, and whole numbers keep a ".0".
    EXPECT_EQ(shortestText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(shortestText(-3), QStringLiteral("-3.0"));
}

TEST(AnimalEscapeLink, NotifiesOnlyOnChange) {
    AnimalEscapeLink link(AnimalPlace::record);
    int changes = 0;
    QObject::connect(&link, &Observable::changed, [&] { ++changes; });
    // Setting the value the link was built with is silent, so listeners see real changes only.
    link.setValue(AnimalPlace::record);
    EXPECT_EQ(changes, 0);
    link.setValue(AnimalPlace::moving);
    link.setValue(AnimalPlace::band);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(link.value(), AnimalPlace::band);
    EXPECT_EQ(toString(AnimalPlace::moving), QStringLiteral("AnimalPlace.moving"));
}

}  // namespace
}  // namespace orlun
