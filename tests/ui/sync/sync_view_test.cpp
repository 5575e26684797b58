// The sync screen on a started sync service: the starting state, the layout switch at the
// screen's widths, the sync switch remembered before sync pauses, a pairing request
// confirmed through its code field (a refresh while typing keeps the text), and the device
// cards kept across refreshes with their actions.

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "core/errors.h"
#include "support/wait_until.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/node/sync_pairing.h"
#include "sync_ui_fixture.h"
#include "ui/sync/pairing_notices.h"
#include "ui/sync/peer_card.h"
#include "ui/sync/peer_list.h"
#include "ui/sync/plain_courier.h"
#include "ui/sync/qr_card.h"
#include "ui/sync/sync_view.h"
#include "widgets/desk_button.h"
#include "widgets/desk_switch.h"
#include "widgets/qr_code_view.h"

namespace orlun {
namespace {

// Drives the whole sync screen against real sync services on loopback, mostly through the widgets
// a user would touch. A test takes a desk from the fixture, builds a view over its base, shows the
// window, then moves the manual clock or calls refresh and compares the widgets with the service's
// state. Pairing tests take a second desk as the other device and pass it an invite for the
// address below. The first desk also supplies the window's scope, so it has to exist before a view
// is built.
const QStringList kLocal{QStringLiteral("127.0.0.1")};

class SyncViewTest : public test::SyncUiFixture {
protected:
    // Fills in everything the view needs, so that a test can blank one callback and know what
    // caused the failure. The options point at fixture members, and TearDown destroys the window
    // with its remaining views before those members go.
    SyncViewOptions options(SyncBase& base) {
        SyncViewOptions o;
        o.base = &base;
        o.prefs = prefs;
        o.scan = &scan;
        o.courier = PlainCourier::factory();
        // Opening the selection page is replaced by a record of the device id, which lets a test
        // check which card asked for it without building that page.
        o.openSelection = [this](QWidget*, const QString& id) { opened.append(id); };
        return o;
    }
    // The view becomes a child of the window, which has no layout, so its size must be set by
    // hand. The width argument is separate from that size and picks the wide or narrow layout.
    SyncView* view(SyncBase& base, double width) {
        auto* v = new SyncView(options(base), width, window.get());
        v->resize(window->size());
        return v;
    }
    QStringList opened;
};

TEST_F(SyncViewTest, RequiresItsServices) {
    SyncBase& base = *desk().base;
    SyncViewOptions o = options(base);
    o.openSelection = {};
    EXPECT_THROW(SyncView(o, 1000, window.get()), ArgumentError);
    // The options are built afresh, because the blank openSelection from the first case would
    // otherwise cause the throw and hide whether the courier is checked.
    o = options(base);
    o.courier = {};
    EXPECT_THROW(SyncView(o, 1000, window.get()), ArgumentError);
}

TEST_F(SyncViewTest, StartingScreenTurnsIntoTheFullScreenWithoutAnInvite) {
    desk();  // the window's scope
    // This desk is not started and is not in the fixture's list. It dies at the end of the test,
    // before TearDown destroys the window, so the view over it has to be deleted by hand first.
    test::Desk late(clock);
    SyncView* v = view(*late.base, 1000);
    show();
    EXPECT_TRUE(v->showsStarting());
    late.start();
    EXPECT_TRUE(v->showsStarting());  // notifications do not rebuild the starting screen
    // One tick of the view's timer is what makes it look again and swap the starting screen for
    // the full one.
    clock.advance(SyncView::kTickMs);
    ASSERT_FALSE(v->showsStarting());
    test::settle();
    // The visit's invite check ran while sync was starting: no invite.
    EXPECT_FALSE(late.base->pairing().invite());
    EXPECT_EQ(v->qrCard()->code()->message(), QStringLiteral("This code has expired"));
    delete v;
}

TEST_F(SyncViewTest, OpeningMakesAnInviteUnlessPaused) {
    SyncBase& base = *desk().base;
    SyncView* v = view(base, 1000);
    show();
    test::settle();
    ASSERT_TRUE(base.pairing().invite());
    EXPECT_TRUE(v->qrCard()->code()->painter());
    delete v;

    base.setPaused(true);
    v = view(base, 1000);
    // The window has been visible since the first half of the test, and Qt does not show a child
    // added to a visible window until it is told to.
    v->show();
    test::settle();
    EXPECT_FALSE(base.pairing().invite());
    EXPECT_FALSE(v->pauseSwitch()->isOn());
    EXPECT_EQ(v->qrCard()->code()->message(), QStringLiteral("Sync is off"));
    delete v;
}

TEST_F(SyncViewTest, LayoutFollowsWidthAndBodyHeight) {
    EXPECT_EQ(SyncView::modeFor(899, 559), SyncView::Mode::narrowScroll);
    EXPECT_EQ(SyncView::modeFor(899, 560), SyncView::Mode::narrowFixed);
    // From 900 on the height no longer counts: 300 is far below the 560 that separates the two
    // narrow modes, yet the result is wide.
    EXPECT_EQ(SyncView::modeFor(900, 300), SyncView::Mode::wide);

    SyncBase& base = *desk().base;
    SyncView* v = view(base, 900);
    show();
    test::settle();
    EXPECT_EQ(v->mode(), SyncView::Mode::wide);
    EXPECT_EQ(v->cardScroll()->width(), 330);
    EXPECT_EQ(v->cardScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(v->columnScroll()->isVisible());
    EXPECT_TRUE(v->qrCard()->isVisible());

    // The first width is the one that decides: 899 leaves the wide mode although the second is
    // still 1100. Which narrow mode follows depends on the body height, so only the departure from
    // wide is checked here.
    v->followWidths(899, 1100);
    test::settle();
    EXPECT_NE(v->mode(), SyncView::Mode::wide);
    EXPECT_FALSE(v->cardScroll()->isVisible());
    EXPECT_TRUE(v->qrCard()->isVisible());
    // A short window: card and lists scroll together.
    v->resize(899, 500);
    test::settle();
    // The body cannot be taller than the view's 500, so it stays under the limit of 560.
    EXPECT_EQ(v->mode(), SyncView::Mode::narrowScroll);
    EXPECT_TRUE(v->allScroll()->isVisible());
    EXPECT_TRUE(v->allScroll()->widget()->isAncestorOf(v->qrCard()));
    EXPECT_TRUE(v->allScroll()->widget()->isAncestorOf(v->peerList()));
    // A tall one: the card stays above the scrolling lists.
    v->resize(899, 1400);
    test::settle();
    EXPECT_EQ(v->mode(), SyncView::Mode::narrowFixed);
    EXPECT_FALSE(v->columnScroll()->isAncestorOf(v->qrCard()));
    EXPECT_TRUE(v->columnScroll()->isAncestorOf(v->peerList()));
    // The card and the scroll area may have different parents, so both corners are mapped into the
    // view before their heights are compared.
    EXPECT_LE(v->qrCard()->mapTo(v, QPoint(0, 0)).y(), v->columnScroll()->mapTo(v, QPoint(0, 0)).y());
    delete v;
}

TEST_F(SyncViewTest, SyncSwitchIsRememberedBeforeSyncPauses) {
    SyncBase& base = *desk().base;
    SyncView* v = view(base, 1000);
    show();
    // Holds what the preference said at the first notification that finds sync paused. It stays
    // empty if no such notification comes, and the comparison with true below then fails as well.
    std::optional<bool> storedWhenPaused;
    // The view is the context object, so deleting it ends the connection. The service outlives
    // this test body, and a connection without that context would keep a reference to a local
    // variable that is gone.
    QObject::connect(&base, &Observable::changed, v, [&] {
        if (base.stack().paused && !storedWhenPaused) storedWhenPaused = prefs->syncPaused();
    });
    ASSERT_TRUE(v->pauseSwitch()->isOn());
    v->pauseSwitch()->click();
    EXPECT_TRUE(base.stack().paused);
    EXPECT_EQ(storedWhenPaused, true);
    v->pauseSwitch()->click();
    EXPECT_FALSE(base.stack().paused);
    EXPECT_FALSE(prefs->syncPaused());
    // Without a playlist mirror the auto-apply switch stays off.
    v->autoApplySwitch()->click();
    // The click would normally turn the switch on, so finding it off shows that the screen put it
    // back.
    EXPECT_FALSE(v->autoApplySwitch()->isOn());
    delete v;
}

TEST_F(SyncViewTest, RequestConfirmedThroughItsFieldWhileRefreshesKeepTheText) {
    SyncBase& a = *desk().base;
    SyncBase& b = *desk().base;
    const QString idA = a.stack().identity().deviceId();
    const QString idB = b.stack().identity().deviceId();
    SyncView* v = view(a, 1000);
    show();
    // The second argument of invite asks for a confirm code. B then receives the code to show
    // while A keeps the request pending until someone types it, whereas the plain invite in the
    // card test pairs without this step.
    const Peer peer = test::waitFor(b.pairing().pairWithInvite(a.pairing().nodePairing().invite(kLocal, true).toUri()));
    ASSERT_TRUE(peer.confirmCode);
    // The two services talk over loopback, so A may learn of the request a little after B has its
    // answer. The notices are read only once it has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !a.pairing().pendingPairings().empty(); }, 10'000));
    v->refresh();
    PairingNotices* notices = v->notices();
    QLineEdit* field = notices->codeField(idB);
    ASSERT_NE(field, nullptr);
    // Six digits and one separator: "123 456" just fits.
    EXPECT_EQ(field->maxLength(), 7);
    EXPECT_TRUE(notices->titles().last().endsWith(QStringLiteral(" wants to pair")));

    // An empty field: "Enter the 6-digit code", not counted as a try; then a wrong code.
    notices->confirm(idB);
    EXPECT_EQ(notices->codeError(idB), QStringLiteral("Enter the 6-digit code"));
    // Picked by the first digit so that it can never be the real code: 012345 is answered with
    // 111111, and anything that starts with another digit with 000000.
    const QString wrong = peer.confirmCode->startsWith(QLatin1Char('0')) ? QStringLiteral("111111") : QStringLiteral("000000");
    field->setText(wrong);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(notices->codeError(idB), QStringLiteral("Wrong code. Try again (up to 5 times)"));

    // The user types while the screen refreshes: the field and its text stay.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, peer.confirmCode->left(3) + QLatin1Char(' '));
    clock.advance(SyncView::kTickMs);
    a.pairing().dismissPaired(QStringLiteral("nobody"));
    v->refresh();
    // The pointer is compared, not just the text. A new field with the text copied into it would
    // still lose the cursor and the focus of someone who is typing.
    ASSERT_EQ(notices->codeField(idB), field);
    EXPECT_EQ(field->text(), peer.confirmCode->left(3) + QLatin1Char(' '));

    // The rest in full-width digits, then Return.
    QString fullWidth;
    // The full-width digits start at U+FF10, so 4 becomes U+FF14. For the code 123456 the field
    // ends up with three plain digits, a space and three full-width ones, seven characters in all,
    // and confirming must read both forms as one code.
    for (const QChar c : peer.confirmCode->mid(3)) fullWidth.append(QChar(0xFF10 + c.digitValue()));
    field->insert(fullWidth);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(a.pairing().pendingPairings().empty());
    EXPECT_EQ(notices->codeError(idB), QString());
    // A request can leave the pending list by being rejected too, so the entry in A's peer book is
    // what proves that the pairing succeeded.
    ASSERT_TRUE(a.stack().node().book().byId(idB));
    v->refresh();
    EXPECT_TRUE(notices->titles().last().startsWith(QStringLiteral("New device paired: ")));
    EXPECT_EQ(v->peerList()->headingText(), QStringLiteral("Paired (1)"));
    EXPECT_FALSE(v->peerList()->emptyShown());

    // B's screen shows the code it must show while A had not confirmed yet; it goes with
    // the code watch.
    (void)idA;
    delete v;
}

TEST_F(SyncViewTest, FiveWrongCodesCancelTheRequest) {
    SyncBase& a = *desk().base;
    SyncBase& b = *desk().base;
    const QString idB = b.stack().identity().deviceId();
    SyncView* v = view(a, 1000);
    show();
    const Peer peer = test::waitFor(b.pairing().pairWithInvite(a.pairing().nodePairing().invite(kLocal, true).toUri()));
    ASSERT_TRUE(peer.confirmCode);
    v->refresh();
    PairingNotices* notices = v->notices();
    QLineEdit* field = notices->codeField(idB);
    ASSERT_NE(field, nullptr);
    // Written with a space, the code still counts as six digits. It is refused as wrong and uses
    // up a try, unlike malformed input.
    const QString wrong = peer.confirmCode->startsWith(QLatin1Char('0')) ? QStringLiteral("111 111") : QStringLiteral("000 000");
    for (int i = 0; i < 4; ++i) {
        field->setText(wrong);
        notices->confirm(idB);
        EXPECT_EQ(notices->codeError(idB), QStringLiteral("Wrong code. Try again (up to 5 times)"));
    }
    // The fifth try sends the text still in the field from the last round. It is kept out of the
    // loop because it ends the request instead of asking again.
    notices->confirm(idB);
    EXPECT_TRUE(a.pairing().pendingPairings().empty());
    EXPECT_FALSE(a.stack().node().book().byId(idB));
    EXPECT_FALSE(field->isVisible());  // the request's box went with it
    EXPECT_FALSE(notices->titles().join(QLatin1Char('|')).contains(QStringLiteral("wants to pair")));
    delete v;
}

// Runs without the fixture, so it sets the language itself and returns to English at the end. A
// name made only of spaces counts as missing, and the platform then supplies one; linux has no
// name of its own and gets the general word.
TEST(PairingNoticeTexts, NamesAndConfirmErrors) {
    setEnglish(true);
    EXPECT_EQ(noticeDeviceName(QStringLiteral("  Den PC "), QStringLiteral("windows")), QStringLiteral("Den PC"));
    const std::pair<const char*, const char*> platforms[] = {
        {"windows", "Windows"}, {"macos", "Mac"}, {"android", "Android"}, {"ios", "iPhone"}, {"linux", "Device"}};
    for (const auto& [platform, name] : platforms) {
        EXPECT_EQ(noticeDeviceName(QStringLiteral(" "), QString::fromLatin1(platform)), QString::fromLatin1(name));
    }
    EXPECT_EQ(confirmErrorText(PairingConfirmResult::confirmed), QString());
    EXPECT_EQ(confirmErrorText(PairingConfirmResult::rejected), QStringLiteral("Too many wrong codes. This pairing was cancelled"));
    EXPECT_EQ(confirmErrorText(PairingConfirmResult::notPending), QStringLiteral("This pairing expired. Send a new invite"));
    setEnglish(false);
    EXPECT_EQ(noticeDeviceName(std::nullopt, QString()), QStringLiteral("端末"));
    EXPECT_EQ(confirmErrorText(PairingConfirmResult::malformed), QStringLiteral("コードは 6 桁の数字で入力してください"));
    setEnglish(true);
}

TEST_F(SyncViewTest, CardsStayAcrossRefreshesAndCarryTheirActions) {
    SyncBase& a = *desk().base;
    SyncBase& b = *desk().base;
    const QString idB = b.stack().identity().deviceId();
    SyncView* v = view(a, 1000);
    show();
    EXPECT_EQ(v->peerList()->headingText(), QStringLiteral("Paired (0)"));
    EXPECT_TRUE(v->peerList()->emptyShown());
    test::waitFor(b.pairing().pairWithInvite(a.pairing().nodePairing().invite(kLocal).toUri()));
    // Pairing ends on B's side first as far as this test can tell, so it waits until A's book
    // holds the device before asking the screen for its card.
    ASSERT_TRUE(test::waitUntil([&] { return a.stack().node().book().byId(idB).has_value(); }, 10'000));
    v->refresh();
    PeerCard* card = v->peerList()->card(idB);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->facts().showBaseChoice);  // a computer waits for the files choice
    clock.advance(SyncView::kTickMs);
    v->refresh();
    // The same widget must survive: buttons are looked up inside this card later on, and a card
    // rebuilt at each tick would leave such pointers dangling.
    EXPECT_EQ(v->peerList()->card(idB), card);

    auto* keep = card->findChild<DeskButton*>(QStringLiteral("keepBase"));
    ASSERT_NE(keep, nullptr);
    keep->click();
    v->refresh();
    EXPECT_EQ(v->peerList()->card(idB), card);
    // The answer changes the facts of the existing card: the question goes and a row with the
    // choice takes its place.
    EXPECT_FALSE(card->facts().showBaseChoice);
    EXPECT_EQ(card->facts().keepRow, QStringLiteral("Keep on this PC: Yes"));
    test::settle();
    auto* choose = card->findChild<DeskButton*>(QStringLiteral("chooseSongs"));
    ASSERT_NE(choose, nullptr);
    choose->click();
    EXPECT_EQ(opened, QStringList{idB});

    // Unpair asks first; only the filled button unpairs.
    auto* unpair = card->findChild<DeskButton*>(QStringLiteral("unpair"));
    ASSERT_NE(unpair, nullptr);
    unpair->click();
    // The dialog opens on the window's overlay layer after the click, so events are processed
    // before it is searched for.
    test::settle();
    OverlayDialog* dialog = test::openDialog<OverlayDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    dialog->done(true);
    // Unpairing goes on after the dialog has closed, so the book is polled instead of being read
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return !a.stack().node().book().byId(idB); }, 10'000));
    v->refresh();
    test::settle();
    EXPECT_EQ(v->peerList()->card(idB), nullptr);
    EXPECT_EQ(v->peerList()->headingText(), QStringLiteral("Paired (0)"));
    delete v;
}

}  // namespace
}  // namespace orlun

namespace orlun {
namespace {

// Two made-up devices in the peer book: a computer that failed its last sync and a phone.
void addFakePeers(SyncBase& base, const QString& certOf) {
    Peer pc;
    pc.deviceId = QStringLiteral("fake-pc");
    pc.cert = certOf;
    pc.role = QStringLiteral("base");
    pc.platform = QStringLiteral("windows");
    pc.pairedName = QStringLiteral("Living room PC");
    pc.pairedAt = QDateTime::fromMSecsSinceEpoch(1'690'000'000'000, Qt::UTC);
    base.stack().node().book().save(pc);
    // The phone starts as a copy of the computer and so shares its certificate and pairing time.
    // It needs its own id, since the book is looked up by id and two cards are expected.
    Peer phone = pc;
    phone.deviceId = QStringLiteral("fake-phone");
    phone.role = QStringLiteral("mobile");
    phone.platform = QStringLiteral("ios");
    phone.pairedName = std::nullopt;
    base.stack().node().book().save(phone);
}

// Pictures of the screen for a look by eye: next to the test program, both palettes, both
// layouts.
TEST_F(SyncViewTest, PicturesWithTwoDevices) {
    SyncBase& base = *desk().base;
    addFakePeers(base, base.stack().identity().cert());
    // Answers the files question in advance, so the computer's card is pictured with its settled
    // row and not with the choice.
    base.pairing().chooseBaseFiles(QStringLiteral("fake-pc"), true);
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        // One width on each side of 900, so every palette is drawn in both the wide and a narrow
        // layout, four pictures in all, such as sync_screen_dark_760.png.
        for (const int width : {1100, 760}) {
            SyncView* v = view(base, width);
            window->resize(width, 900);
            v->resize(width, 900);
            v->show();
            show();
            v->refresh();
            test::settle();
            ASSERT_EQ(v->peerList()->cards().size(), 2u);
            const QImage shot = window->grab().toImage();
            const QString name = QStringLiteral("sync_screen_%1_%2.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
            EXPECT_TRUE(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name)));
            // The window is reused, so the old view has to go or it would still be a child of the
            // window in the next picture.
            delete v;
        }
    }
}

}  // namespace
}  // namespace orlun
