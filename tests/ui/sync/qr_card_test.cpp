// The pairing card: the code with its countdown, expiry and "New code" on the manual
// clock, the pause, the square's tooltip, the buttons, copying the invite link, and a
// picture of the card in both palettes.

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_snack.h"
#include "widgets/qr_code_view.h"
#include "sync/base/sync_base.h"
#include "sync_ui_fixture.h"
#include "ui/sync/pc_pair_buttons.h"
#include "ui/sync/qr_card.h"

namespace orlun {
namespace {

// Drives the pairing card and its buttons on the fixture's manual clock, so an invite ages only
// when a test advances it. The card takes its invite from the desk's pairing service and shows
// either a painted code or a message, with the time left beside the code. After moving the clock a
// test calls refresh() itself, since no sync screen is there to do so; a pause or a new invite
// reaches the card without that call. The last test saves pictures for viewing.
class QrCardTest : public test::SyncUiFixture {};

TEST_F(QrCardTest, CountsDownExpiresAndRenewsOnRequest) {
    SyncBase& base = *desk().base;
    QrCard card(base, &scan, window.get());
    show();
    // No invite yet (the sync screen's first check makes one).
    EXPECT_EQ(card.code()->message(), QStringLiteral("This code has expired"));
    EXPECT_EQ(card.timeText(), QString());
    ASSERT_TRUE(card.newCodeButton()->isEnabled());
    card.newCodeButton()->click();
    ASSERT_TRUE(card.code()->painter());
    EXPECT_EQ(card.code()->painter()->text(), *base.pairing().invite());
    EXPECT_EQ(card.timeText(), QStringLiteral("10:00 left"));
    // The clock counts in milliseconds. After 900 of them 599.1 seconds remain, and the part of a
    // second is dropped, giving "9:59 left".
    clock.advance(900);
    card.refresh();  // the sync screen's second
    EXPECT_EQ(card.timeText(), QStringLiteral("9:59 left"));
    // 900 + 599,100 makes 600,000 ms, exactly ten minutes. At that moment the code is already
    // gone, so "0:00 left" is not shown.
    clock.advance(599'100);
    card.refresh();
    EXPECT_FALSE(card.code()->painter());
    EXPECT_EQ(card.code()->message(), QStringLiteral("This code has expired"));
    EXPECT_EQ(card.timeText(), QString());
    // The refresh at expiry did not bring a new invite; on this card it takes a click, which
    // starts a full ten minutes again.
    card.newCodeButton()->click();
    EXPECT_EQ(card.timeText(), QStringLiteral("10:00 left"));
}

TEST_F(QrCardTest, PausingEmptiesTheSquareAndTurnsTheButtonsOff) {
    SyncBase& base = *desk().base;
    QrCard card(base, &scan, window.get());
    show();
    base.pairing().newInvite();
    PcPairButtons* buttons = card.buttons();
    ASSERT_NE(buttons->scanButton(), nullptr);
    // Seeing all four buttons enabled first shows that the pause below, and not a missing invite,
    // is what turns them off.
    for (DeskButton* b : {card.newCodeButton(), buttons->scanButton(), buttons->copyButton(), buttons->pasteButton()}) {
        EXPECT_TRUE(b->isEnabled());
    }
    base.setPaused(true);
    // Read without calling refresh(), so the card has to react to the pause by itself.
    EXPECT_EQ(card.code()->message(), QStringLiteral("Sync is off"));
    for (DeskButton* b : {card.newCodeButton(), buttons->scanButton(), buttons->copyButton(), buttons->pasteButton()}) {
        EXPECT_FALSE(b->isEnabled());
    }
    base.setPaused(false);  // resuming makes a new invite at once
    ASSERT_TRUE(card.code()->painter());
    EXPECT_EQ(card.timeText(), QStringLiteral("10:00 left"));
    EXPECT_TRUE(buttons->copyButton()->isEnabled());
    // Without a camera scanner there is no scan button.
    PcPairButtons plain(base, nullptr, window.get());
    EXPECT_EQ(plain.scanButton(), nullptr);
}

TEST_F(QrCardTest, CopyPutsATextInviteOnTheClipboard) {
    SyncBase& base = *desk().base;
    show();
    PcPairButtons buttons(base, &scan, window.get());
    buttons.copyButton()->click();
    // The clipboard and the snack are read after settling, because the click may return before the
    // copy is done.
    test::settle();
    const QString copied = QGuiApplication::clipboard()->text();
    // Only the beginning is compared, as the rest of the link belongs to this one invite.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("orlun://pair"))) << copied.toStdString();
    ASSERT_NE(DeskSnack::current(), nullptr);
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Invite link copied. Paste it on the device you want to pair "
                                                           "(valid once, for 10 minutes)"));
}

TEST(QrCardTooltip, NamesAddressesAndPort) {
    setEnglish(true);
    const QString help = QStringLiteral("If other devices cannot connect: check you are on the same Wi-Fi and allow Orlun "
                                        "Player in your firewall. Cafe and hotel Wi-Fi may block devices from talking to "
                                        "each other.");
    // Without addresses the line about this PC is left out completely, even though a port is
    // given.
    EXPECT_EQ(pairingTooltip({}, 53530), help);
    EXPECT_EQ(pairingTooltip({QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.2")}, 53530),
              help + QStringLiteral("\nThis PC: 192.168.1.4, 10.0.0.2 (port 53530)"));
    // A missing port is shown as "-" while the addresses stay.
    EXPECT_EQ(pairingTooltip({QStringLiteral("192.168.1.4")}, std::nullopt), help + QStringLiteral("\nThis PC: 192.168.1.4 (port -)"));
    setEnglish(false);
    // Only the end is compared: it covers the last sentence of the help, the Japanese separator
    // between addresses and the missing port.
    EXPECT_TRUE(pairingTooltip({QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.2")}, std::nullopt)
                    .endsWith(QStringLiteral("カフェやホテルの Wi-Fi では、端末間の通信が制限されていることがあります。"
                                             "\nこのパソコン: 192.168.1.4・10.0.0.2（ポート -）")));
    setEnglish(true);
}

// Pictures of the card for a look by eye: next to the test program, in both palettes.
TEST_F(QrCardTest, PicturesInBothPalettes) {
    SyncBase& base = *desk().base;
    // The invite is made before either card, so both pictures show a code instead of the expired
    // message.
    base.pairing().newInvite();
    for (const bool dark : {false, true}) {
        // The palette is switched before the page is built, so its background and the card start
        // out in the right colours.
        theme->setDark(dark);
        // The page lives for one turn of the loop and, as the parent of layout and card, deletes
        // both when it goes out of scope.
        QWidget page(window.get());
        page.setAutoFillBackground(true);
        QPalette background = page.palette();
        // autoFillBackground paints with the Window colour, so that role must be replaced for the
        // picture to have the app's background.
        background.setColor(QPalette::Window, OrPalette::of(&page).bg);
        page.setPalette(background);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* card = new QrCard(base, &scan, &page);
        layout->addWidget(card);
        layout->addStretch(1);
        page.resize(370, 440);
        page.show();
        test::settle();
        const QImage shot = page.grab().toImage();
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(dark ? QStringLiteral("pairing_card_dark.png") : QStringLiteral("pairing_card_light.png"));
        EXPECT_TRUE(shot.save(path));
        // The look itself is not compared; the test fails only if a picture cannot be saved or its
        // card has no code.
        EXPECT_TRUE(card->code()->painter());
    }
}

}  // namespace
}  // namespace orlun
