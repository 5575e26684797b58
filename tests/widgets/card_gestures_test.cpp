/*
 * Sends mouse and hover events to a card and checks which action its gestures ask for, and whether
 * a click is still waiting to become a double click. The actions write into a list of strings, so
 * a test compares what was called, in order, with what it expects. A plain click opens only after
 * a wait, while spots that play answer at once.
 */
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "widgets/card_gestures.h"
#include "support/themed_window.h"
#include "support/wait_until.h"

namespace orlun {
namespace {

// A card whose right half plays at once, recording what its gestures asked for.
struct RecordingCard {
    // Declared before the card, whose initializer needs the window as parent.
    test::ThemedWindow window{{400, 300}};
    QWidget* card = new QWidget(window.window.get());
    QStringList calls;
    CardGestures* gestures;

    RecordingCard() {
        card->setGeometry(40, 30, 200, 200);
        CardGestures::Actions actions;
        // The callbacks hold this, so the struct must stay where it was built; a copy would still
        // record into the first one.
        actions.open = [this] { calls << QStringLiteral("open"); };
        actions.play = [this] { calls << QStringLiteral("play"); };
        actions.menu = [this](QPointF at) {
            calls << QStringLiteral("menu %1,%2").arg(at.x()).arg(at.y());
        };
        // The position is in the card's own coordinates: the card is 200 wide, so 100 is its
        // middle.
        actions.playsAt = [](QPointF pos) { return pos.x() >= 100; };
        gestures = new CardGestures(card, std::move(actions));
        window.show();
    }
};

TEST(CardGesturesTest, EachGestureAsksForItsAction) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> gesture;
        QStringList calls;
        bool pending;
    };
    const Case cases[] = {
        {"secondary click: the menu at the window position",
         [](QWidget* c) { QTest::mouseClick(c, Qt::RightButton, {}, QPoint(10, 20)); },
         {QStringLiteral("menu 50,50")}, false},
        {"double click: plays, and no click waits",
         [](QWidget* c) { QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(10, 10)); }, {QStringLiteral("play")},
         false},
        {"click: waits for a second click", [](QWidget* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(10, 10)); },
         {}, true},
        {"click on a spot that plays", [](QWidget* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(150, 10)); },
         {QStringLiteral("play")}, false},
        {"press inside, release outside",
         [](QWidget* c) {
             QTest::mousePress(c, Qt::LeftButton, {}, QPoint(10, 10));
             // x 260 is 60 past the card's right edge. The press began inside, yet it must lead to
             // no action and no waiting click.
             QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(260, 10));
         },
         {}, false},
        {"middle click", [](QWidget* c) { QTest::mouseClick(c, Qt::MiddleButton, {}, QPoint(10, 10)); }, {}, false},
    };
    for (const Case& c : cases) {
        // A new card for each case, so neither recorded calls nor a waiting click carry over. The
        // menu case expects 50,50 because the card sits at (40, 30) and is clicked at (10, 20).
        RecordingCard card;
        c.gesture(card.card);
        EXPECT_EQ(card.calls, c.calls) << c.name;
        EXPECT_EQ(card.gestures->clickPending(), c.pending) << c.name;
    }
}

TEST(CardGesturesTest, AWaitingClickOpensUnlessCancelled) {
    RecordingCard card;
    QTest::mouseClick(card.card, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(card.gestures->clickPending());
    // The click opens on a timer, so events have to run until the call arrives.
    ASSERT_TRUE(test::waitUntil([&] { return !card.calls.isEmpty(); }));
    EXPECT_EQ(card.calls, QStringList{QStringLiteral("open")});

    card.calls.clear();
    QTest::mouseClick(card.card, Qt::LeftButton, {}, QPoint(10, 10));
    card.gestures->cancelClick();
    EXPECT_FALSE(card.gestures->clickPending());
}

TEST(CardGesturesTest, HoverFollowsThePointerAndActionsAreRequired) {
    RecordingCard card;
    // Local (5, 5) plus the card's place (40, 30) gives (45, 35). sendEvent delivers at once, so
    // the hover state can be read on the next line.
    QEnterEvent enter(QPointF(5, 5), QPointF(45, 35), QPointF(45, 35));
    QApplication::sendEvent(card.card, &enter);
    EXPECT_TRUE(card.gestures->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card.card, &leave);
    EXPECT_FALSE(card.gestures->hovered());

    // menu and playsAt are left empty, and the constructor must throw rather than accept the
    // incomplete set.
    QWidget bare;
    CardGestures::Actions missing;
    missing.open = [] {};
    missing.play = [] {};
    EXPECT_THROW(CardGestures(&bare, missing), std::invalid_argument);
}

}  // namespace
}  // namespace orlun
