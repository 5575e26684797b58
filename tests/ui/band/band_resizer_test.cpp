// The band resizer: drag, cancellation and double-click report to the shell; hover and an
// active drag highlight it; only the edge line and the grip take the pointer.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "support/manual_frames.h"
#include "ui/band/band_resizer.h"
#include "widgets/desk_theme.h"

namespace orlun {
namespace {

// Stands in for the shell: the resizer's four callbacks write to one log, so a test can compare
// which reports came and in what order.
class BandResizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        new DeskTheme(&window, true);
        window.resize(1000, 400);
        resizer = new BandResizer(
            {[this] { log << QStringLiteral("start"); },
             [this](double dy) { log << QStringLiteral("move %1").arg(dy); },
             [this] { log << QStringLiteral("end"); }, [this] { log << QStringLiteral("reset"); }},
            &window);
        // The box is 16 px high and starts 8 px above y = 32 + 196 = 228, which puts the edge at y
        // = 8 in the resizer's own coordinates.
        resizer->setGeometry(0, 32 + 196 - 8, 1000, 16);
        window.show();
    }
    test::ManualFrames frames;
    QWidget window;
    BandResizer* resizer = nullptr;
    QStringList log;
};

TEST_F(BandResizerTest, DragReportsItsMovesAndEndsOnRelease) {
    const QPoint grip = resizer->gripRect().center().toPoint();
    QTest::mousePress(resizer, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(log.isEmpty());  // a press alone is no drag
    QTest::mouseMove(resizer, grip + QPoint(0, -20));
    QTest::mouseMove(resizer, grip + QPoint(0, -43));
    QTest::mouseMove(resizer, grip + QPoint(0, -63));
    QTest::mouseRelease(resizer, Qt::LeftButton, {}, grip + QPoint(0, -63));
    // The first move opens the drag and reports no distance. Later ones report the step since the
    // move before: -43 - (-20) = -23, then -63 - (-43) = -20. The release adds no step.
    EXPECT_EQ(log, (QStringList{"start", "move -23", "move -20", "end"}));
}

TEST_F(BandResizerTest, ACancelledDragEndsLikeANormalOne) {
    // On the edge line and far from the grip, which starts at x = 960.
    const QPoint line(300, 8);
    for (int way = 0; way < 2; ++way) {
        log.clear();
        resizer->show();
        QTest::mousePress(resizer, Qt::LeftButton, {}, line);
        QTest::mouseMove(resizer, line + QPoint(0, 30));
        ASSERT_TRUE(resizer->dragging());
        if (way == 0) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&window, &esc);  // wherever the focus is
        } else {
            resizer->hide();  // the large view opened
        }
        EXPECT_FALSE(resizer->dragging());
        // The single move opened the drag, so there is a start but no distance before the end.
        EXPECT_EQ(log, (QStringList{"start", "end"})) << way;
        // The release that follows reports nothing more.
        QTest::mouseRelease(resizer, Qt::LeftButton, {}, line + QPoint(0, 30));
        EXPECT_EQ(log.size(), 2);
    }
}

TEST_F(BandResizerTest, DoubleClickAsksForTheAutomaticHeight) {
    QTest::mouseDClick(resizer, Qt::LeftButton, {}, resizer->gripRect().center().toPoint());
    EXPECT_EQ(log.filter(QStringLiteral("reset")).size(), 1);
    // A double-click brings presses and releases of its own; without a move between them no drag
    // starts.
    EXPECT_TRUE(log.filter(QStringLiteral("start")).isEmpty());
}

TEST_F(BandResizerTest, OnlyTheLineAndTheGripTakeThePointer) {
    // The grip spans x 960 to 988 and y 1 to 15. That is why y = 14 is taken at x = 970 but not at
    // x = 500.
    EXPECT_EQ(resizer->gripRect(), QRectF(1000 - 12 - 28, 1, 28, 14));
    EXPECT_TRUE(resizer->grabs({500, 4}));
    EXPECT_TRUE(resizer->grabs({500, 11.5}));
    EXPECT_FALSE(resizer->grabs({500, 2}));
    EXPECT_FALSE(resizer->grabs({500, 14}));
    EXPECT_TRUE(resizer->grabs({970, 14}));  // the grip reaches lower
    // The mask has to agree with grabs(): Qt passes pointer events outside a widget's mask to what
    // lies beneath.
    EXPECT_FALSE(resizer->mask().contains(QPoint(500, 2)));
    EXPECT_TRUE(resizer->mask().contains(QPoint(970, 14)));
}

TEST_F(BandResizerTest, HoverAndAnActiveDragHighlightTheLineOver120Ms) {
    QEnterEvent enter(QPointF(970, 8), QPointF(970, 8), QPointF(970, 8));
    QApplication::sendEvent(resizer, &enter);
    EXPECT_TRUE(resizer->highlighted());
    // The state changes at once, while the drawn highlight waits for the frame clock.
    EXPECT_EQ(resizer->lineHighlight(), 0.0);
    // Four frames leave the fade part way, and five more finish it.
    frames.frame(4);
    EXPECT_GT(resizer->lineHighlight(), 0.4);
    EXPECT_LT(resizer->lineHighlight(), 1.0);
    frames.frame(5);
    EXPECT_EQ(resizer->lineHighlight(), 1.0);
    EXPECT_FALSE(frames.frames().running());  // still again: no ticks
    // While the shell drags, leaving keeps it lit.
    resizer->setActive(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(resizer, &leave);
    EXPECT_TRUE(resizer->highlighted());
    // The pointer has already left, so ending the active state removes the last reason for the
    // highlight and it fades out.
    resizer->setActive(false);
    frames.frame(10);
    EXPECT_EQ(resizer->lineHighlight(), 0.0);
}

TEST(BandResizerSetupTest, EveryGestureNeedsItsAction) {
    // Just the last of the four actions, the reset, is empty, and that is enough for the
    // constructor to throw.
    EXPECT_THROW(BandResizer({[] {}, [](double) {}, [] {}, {}}), std::invalid_argument);
}

}  // namespace
}  // namespace orlun
