// The transfer lane's texts and state and the run list's sections, from transfer runs
// built event by event; the plain courier's motion on the manual frame clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include "core/clock.h"
#include "settings/l10n.h"
#include "sync/base/transfer_run.h"
#include "ui/sync/courier_lane.h"
#include "ui/sync/plain_courier.h"
#include "ui/sync/run_list.h"
#include "ui/sync/sync_frame.h"
#include "widgets/desk_icons.h"
#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {
namespace {

// Checks what the transfer lane and the run list say about a run, and when the plain courier
// moves. No sync service is involved: runOf builds a run with every song waiting, event pushes
// single songs forward, and courierLaneFacts and runListFacts turn the result into plain values to
// compare. Track ids join the pieces, since id makes them, the run stores them and song looks up
// names by them. The courier test puts a manual frame clock in place of the shared one, and the
// last test draws the real widgets.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
const QString kUp = QStringLiteral("up");
const QString kDown = QStringLiteral("down");

// Direction and index make the id, so id(kDown, 3) is "down3", one of the two ids that have a
// title in song.
QString id(const QString& dir, int i) { return dir + QString::number(i); }

// `down` songs to receive and `up` songs to send, all waiting.
TransferRun runOf(const QString& side, int down, int up) {
    std::vector<TransferItem> items;
    // Songs to receive come first and keep that place in the run's order. They are 1000 bytes each
    // and songs to send 2000, which the percentages further down rely on.
    for (int i = 0; i < down; ++i) items.push_back({id(kDown, i), kDown, 1000});
    for (int i = 0; i < up; ++i) items.push_back({id(kUp, i), kUp, 2000});
    return TransferRun(side, items, kNow);
}

void event(TransferRun& run, TransferEventKind kind, const QString& dir, int i, qint64 bytes = 0,
           std::optional<QString> reason = std::nullopt) {
    // The side is taken from the run and the id is built as in runOf, so an event always fits the
    // run it is applied to, provided the index is below the count given there.
    TransferEvent e;
    e.kind = kind;
    e.side = run.side;
    e.trackId = id(dir, i);
    e.direction = dir;
    e.bytes = bytes;
    e.reason = std::move(reason);
    run.apply(e, kNow);
}

// Covers the three cases the texts must handle: title with artist, title alone, and nothing known.
// In the last case the run list falls back to the word "Song".
std::pair<QString, QString> song(const QString& trackId) {
    if (trackId == QLatin1String("down3")) return {QStringLiteral("Blue Train"), QStringLiteral("Coltrane")};
    if (trackId == QLatin1String("up0")) return {QStringLiteral("Solo"), QString()};
    return {};
}

class TransferLane : public ::testing::Test {
protected:
    // Needed before each test, because the lane text test ends in Japanese.
    void SetUp() override { setEnglish(true); }
};

TEST_F(TransferLane, LaneTextsFollowTheRun) {
    const QString name = QStringLiteral("Studio");
    // A pass that only exchanges changes.
    LaneFacts f = courierLaneFacts(QStringLiteral("client"), nullptr, false, name, song);
    EXPECT_EQ(f.title, QStringLiteral("Song list, playlists and play counts"));
    // The detail is a single space here, not an empty string.
    EXPECT_EQ(f.detail, QStringLiteral(" "));
    EXPECT_TRUE(f.receiving);
    EXPECT_EQ(f.state, CourierState::running);
    EXPECT_EQ(f.spokenLabel, QStringLiteral("Receiving from Studio"));
    f = courierLaneFacts(QStringLiteral("server"), nullptr, true, name, song);
    EXPECT_FALSE(f.receiving);
    EXPECT_EQ(f.state, CourierState::paused);  // the exchange lane pauses too
    EXPECT_EQ(f.spokenLabel, QStringLiteral("Sending to Studio"));

    // Receiving 3 of 10 while 4 wait to be sent.
    TransferRun run = runOf(QStringLiteral("client"), 10, 4);
    for (int i = 0; i < 3; ++i) event(run, TransferEventKind::done, kDown, i);
    event(run, TransferEventKind::progress, kDown, 3, 250);
    // An exchange still running wins over the run.
    EXPECT_EQ(courierLaneFacts(QStringLiteral("client"), &run, false, name, song).title,
              QStringLiteral("Song list, playlists and play counts"));
    f = courierLaneFacts(std::nullopt, &run, false, name, song);
    EXPECT_EQ(f.title, QStringLiteral("Blue Train"));
    // Three of the ten songs to receive are done and down3 is under way, so it gives the title.
    // The counter covers the current direction, and the four songs to send are added as a
    // remainder.
    EXPECT_EQ(f.detail, QStringLiteral("Coltrane · Received 3 / 10 songs · 4 songs left to send"));
    EXPECT_TRUE(f.receiving);
    EXPECT_EQ(courierLaneFacts(std::nullopt, &run, true, name, song).state, CourierState::paused);

    // Everything finished (one failed): complete, with the own counter only, and a pause
    // leaves it done.
    for (int i = 3; i < 10; ++i) event(run, TransferEventKind::done, kDown, i);
    for (int i = 0; i < 3; ++i) event(run, TransferEventKind::done, kUp, i);
    event(run, TransferEventKind::failed, kUp, 3, 0, QStringLiteral("network"));
    f = courierLaneFacts(std::nullopt, &run, true, name, song);
    EXPECT_EQ(f.state, CourierState::done);
    EXPECT_EQ(f.title, QStringLiteral("Sync complete"));
    // A failed song counts as finished, so three sent and one failed make 4 / 4. The direction
    // comes from the last event, which was for a song to send, and the ten received songs are not
    // mentioned.
    EXPECT_EQ(f.detail, QStringLiteral("Sent 4 / 4 songs"));  // the last finished item was sent

    // Sending one song with nothing to receive: singular, no active title.
    TransferRun one = runOf(QStringLiteral("server"), 0, 1);
    f = courierLaneFacts(std::nullopt, &one, false, name, song);
    // The song up0 does have a title, but no event has started it, so there is no current song to
    // name.
    EXPECT_EQ(f.title, QString());
    EXPECT_EQ(f.detail, QStringLiteral("Sent 0 / 1 song"));

    setEnglish(false);
    f = courierLaneFacts(std::nullopt, &one, false, name, song);
    EXPECT_EQ(f.detail, QStringLiteral("送信 0 / 1 曲"));
    EXPECT_EQ(f.spokenLabel, QStringLiteral("Studio に送っています"));
}

// Of the 11 songs one is moving, three are done and two have failed, which leaves down5 and up1 to
// up4 waiting. Each section takes its heading count from these.
TEST_F(TransferLane, RunListSectionsKeepFiveRowsAndCountTheRest) {
    TransferRun run = runOf(QStringLiteral("client"), 6, 5);
    event(run, TransferEventKind::progress, kUp, 0, 500);
    for (int i = 0; i < 3; ++i) event(run, TransferEventKind::done, kDown, i);
    event(run, TransferEventKind::failed, kDown, 3, 0, QStringLiteral("network"));
    event(run, TransferEventKind::failed, kDown, 4);
    const std::vector<RunSectionFacts> s = runListFacts(run, song);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].heading, QStringLiteral("Transferring (1)"));
    EXPECT_EQ(s[0].rows[0].title, QStringLiteral("Solo"));
    // 500 of 2000 bytes.
    EXPECT_EQ(s[0].rows[0].status, QStringLiteral("25%"));
    EXPECT_EQ(s[0].rows[0].progress, 0.25);
    // Waiting: one down and four up, in the run's order, each with its size.
    EXPECT_EQ(s[1].heading, QStringLiteral("Remaining (5)"));
    EXPECT_EQ(s[1].rows.size(), 5u);
    // Five waiting songs fill the five rows exactly, so there is no line for the rest.
    EXPECT_EQ(s[1].more, QString());
    EXPECT_EQ(s[1].rows[0].direction, kDown);
    EXPECT_EQ(s[1].rows[0].title, QStringLiteral("Song"));
    EXPECT_EQ(s[1].rows[0].status, QStringLiteral("1 KB"));
    // Finished ones, the latest first.
    EXPECT_EQ(s[2].heading, QStringLiteral("Transferred (3)"));
    EXPECT_EQ(s[2].rows[0].status, QStringLiteral("✓"));
    EXPECT_EQ(s[3].heading, QStringLiteral("Couldn't transfer (2)"));
    // The latest failure comes first: down4, which was reported without a reason and so has no
    // tip. The row after it is down3, whose network reason becomes the sentence in the tip.
    EXPECT_EQ(s[3].rows[0].statusTip, std::nullopt);
    EXPECT_EQ(s[3].rows[1].status, QStringLiteral("Failed"));
    EXPECT_EQ(s[3].rows[1].statusTip, QStringLiteral("The connection dropped. The next sync resumes it"));

    // Six waiting: five rows and one more.
    const TransferRun six = runOf(QStringLiteral("client"), 6, 0);
    const std::vector<RunSectionFacts> w = runListFacts(six, song);
    // Sections without songs are left out instead of being shown with a zero.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rows.size(), 5u);
    EXPECT_EQ(w[0].more, QStringLiteral("1 more"));
}

TEST_F(TransferLane, PlainCourierRunsOnlyWhileRunningAndAllowed) {
    ManualClock clock{0};
    FrameClock frames(clock);
    // The shared clock now points at a local object. The inner block destroys the courier while
    // that object is still alive, and the pointer is cleared after the block, before the clock
    // goes out of scope.
    FrameClock::setShared(&frames);
    {
        QWidget host;
        auto* courier = new PlainCourier(&host);
        CourierLook look;
        look.color = Qt::cyan;
        look.state = CourierState::running;
        courier->setLook(look);
        host.resize(400, 90);
        host.show();
        EXPECT_TRUE(courier->ticking());
        // Ten frames of 16 ms, 160 ms in all. The same time is let pass after the pause, where the
        // dot must not move.
        clock.advance(16 * 10);
        const double moved = courier->dotPosition();
        EXPECT_GT(moved, 0.0);
        look.state = CourierState::paused;
        courier->setLook(look);
        EXPECT_FALSE(courier->ticking());
        clock.advance(160);
        EXPECT_EQ(courier->dotPosition(), moved);
        look.state = CourierState::running;
        courier->setLook(look);
        // The gate is one object for the whole program, so the setting has to be taken back for
        // later tests. It stops the ticking without a change of look, and lifting it starts the
        // courier again.
        AnimationGate::instance().setReducedMotion(true);
        EXPECT_FALSE(courier->ticking());
        AnimationGate::instance().setReducedMotion(false);
        EXPECT_TRUE(courier->ticking());
        look.state = CourierState::done;
        courier->setLook(look);
        EXPECT_FALSE(courier->ticking());
        // Done places the dot at the far end, wherever it was when the run finished.
        EXPECT_EQ(courier->dotPosition(), 1.0);
    }
    FrameClock::setShared(nullptr);
}

// A picture of a lane and its run list for a look by eye, next to the test program.
TEST_F(TransferLane, PictureOfALaneAndItsRunList) {
    // Every section has content: three songs done, one at 400 of 1000 bytes, one failed, and down4
    // to down7 with up0 waiting, which just fills the five rows.
    TransferRun run = runOf(QStringLiteral("client"), 8, 2);
    for (int i = 0; i < 3; ++i) event(run, TransferEventKind::done, kDown, i);
    event(run, TransferEventKind::progress, kDown, 3, 400);
    event(run, TransferEventKind::failed, kUp, 1, 0, QStringLiteral("network"));
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    auto* lane = new SyncFrame(QColor::fromRgba(CourierLane::kFill), QColor(0x33, 0x44, 0x55), 10, 1, &page);
    auto* laneLayout = new QVBoxLayout(lane);
    laneLayout->setContentsMargins(4, 8, 4, 8);
    auto* courier = new PlainCourier(lane);
    const LaneFacts facts = courierLaneFacts(std::nullopt, &run, false, QStringLiteral("Studio"), song);
    CourierLook look;
    look.color = QColor::fromRgba(CourierLane::kDefaultColor);
    // The last progress was on a received song, so the lane is drawn as receiving.
    look.direction = facts.receiving ? CourierDirection::receive : CourierDirection::send;
    look.state = facts.state;
    look.first = {DeskIcons::pc(), QStringLiteral("This PC")};
    look.second = {DeskIcons::pc(), QStringLiteral("Studio")};
    look.title = facts.title;
    look.detail = facts.detail;
    look.textColor = QColor::fromRgba(CourierLane::kTextColor);
    courier->setLook(look);
    laneLayout->addWidget(courier);
    column->addWidget(lane);
    auto* list = new RunList(&page);
    list->refresh(run, song);
    column->addWidget(list);
    column->addStretch(1);
    page.resize(520, 460);
    page.show();
    // Lets layout and painting settle before the page is grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(page.grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("transfer_lane.png"))));
}

}  // namespace
}  // namespace orlun
