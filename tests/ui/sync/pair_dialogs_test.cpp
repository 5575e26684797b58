// The invite dialogs: each failure reason in words, the camera dialog's states through a
// fake scanner, pairing from a scanned or pasted invite with a second computer on loopback,
// a pause of sync while a dialog is open, and the paste field's first text.

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include "core/errors.h"
#include "widgets/desk_snack.h"
#include "sync/base/sync_base.h"
#include "sync/transport/sync_exception.h"
#include "sync/node/sync_pairing.h"
#include "sync_ui_fixture.h"
#include "ui/sync/camera_frame.h"
#include "ui/sync/pair_error_text.h"
#include "ui/sync/paste_invite_dialog.h"
#include "ui/sync/pc_pair_buttons.h"
#include "ui/sync/scan_invite_dialog.h"

namespace orlun {
namespace {

using test::FakeScanner;
using test::openDialog;
using test::settle;

// Checks what the user reads when pairing two computers fails, is cancelled or succeeds. The first
// two tests call the text functions directly, while the PairDialogs tests open dialogs on the
// fixture's window and feed them through the fake scanner, the paste field or the clipboard. Where
// a valid invite is needed, a second desk() makes it for the loopback address, so the connection
// stays on this machine. The flow tests start a flow, let the dialogs appear with settle(), act on
// them, and only then wait for the flow's result.
const QString kLocal = QStringLiteral("127.0.0.1");

// A reason without a sentence of its own is put in brackets after a general one, so `http_403`
// reads "Could not pair (http_403)". In this table `tls` shares its words with `network`, and only
// `bad_invite` and `bad_code` read differently for a scanned and a pasted invite.
TEST(PairErrorText, EachReasonForBothDialogs) {
    struct Case {
        const char* reason;
        const char* scanned;
        const char* pasted;
    };
    const std::vector<Case> cases = {
        {"bad_invite", "The QR code could not be read correctly. Scan it again", "This invite link is not valid. Copy it again"},
        {"bad_code", "This QR code has expired or was used. Choose \"New code\" on the other PC",
         "This invite link has expired or was used. Copy a new one"},
        {"network", "Cannot reach the other PC. Check it is on the same Wi-Fi and Orlun Player is running",
         "Cannot reach the other PC. Check it is on the same Wi-Fi and Orlun Player is running"},
        {"tls", "Cannot reach the other PC. Check it is on the same Wi-Fi and Orlun Player is running",
         "Cannot reach the other PC. Check it is on the same Wi-Fi and Orlun Player is running"},
        {"http_403", "Could not pair (http_403)", "Could not pair (http_403)"},
        {"protocol", "Could not pair (protocol)", "Could not pair (protocol)"},
    };
    // The language is not an argument of pairErrorText but a setting shared between tests. It is
    // therefore set before the English table and put back after the two Japanese lines; the EXPECT
    // checks carry on after a mismatch, so a wrong text does not skip that last step.
    setEnglish(true);
    for (const Case& c : cases) {
        EXPECT_EQ(pairErrorText(c.reason, true), QString::fromUtf8(c.scanned)) << c.reason;
        EXPECT_EQ(pairErrorText(c.reason, false), QString::fromUtf8(c.pasted)) << c.reason;
    }
    setEnglish(false);
    EXPECT_EQ(pairErrorText(QStringLiteral("bad_code"), false), QStringLiteral("招待リンクが期限切れか使用済みです。コピーし直してください"));
    EXPECT_EQ(pairErrorText(QStringLiteral("http_500"), true), QStringLiteral("ペアリングできませんでした（http_500）"));
    setEnglish(true);
}

TEST(PairErrorText, CaughtFailuresBecomeTheDialogsLine) {
    setEnglish(true);
    // Taking the error by `auto` keeps its exact type inside the exception_ptr.
    // describePairFailure can then tell an UpdateRequiredException from a SyncException or
    // StateError without anything being thrown here.
    const auto of = [](auto error, bool scanned, bool paused) {
        return describePairFailure(std::make_exception_ptr(error), scanned, paused);
    };
    // The device name goes into the sentence ("pair with Studio"), while the platform passed
    // beside it does not show up in the text.
    PairFailure self = of(UpdateRequiredException(SyncCompat::updateSelf, QStringLiteral("windows"), QStringLiteral("Studio")), false, false);
    EXPECT_TRUE(self.updateSelf);
    EXPECT_EQ(self.text, QStringLiteral("Orlun Player on this PC is out of date, so it could not pair with Studio. Update Orlun "
                                        "Player on this PC"));
    // With no name to use, the sentence falls back to "the other PC". The advice at its end
    // follows the scanned flag and tells the user to scan again.
    PairFailure peer = of(UpdateRequiredException(SyncCompat::updatePeer, std::nullopt, std::nullopt), true, false);
    EXPECT_FALSE(peer.updateSelf);
    EXPECT_EQ(peer.text, QStringLiteral("Could not pair because Orlun Player on the other PC is out of date. Update it on the "
                                        "other PC, then scan the QR code again"));
    // The paused flag is true here, yet the error's own reason wins: an expired code is still
    // reported as expired.
    EXPECT_EQ(of(SyncException(QStringLiteral("bad_code")), true, true).text, pairErrorText(QStringLiteral("bad_code"), true));
    // Sync paused while the dialog was open: said as such, not as an unreadable code.
    EXPECT_EQ(of(StateError(QStringLiteral("paused")), true, true).text, QStringLiteral("Sync is off. Turn Sync on, then try again"));
    EXPECT_EQ(of(StateError(QStringLiteral("paused")), false, true).text, QStringLiteral("Sync is off. Turn Sync on, then try again"));
    // An exception of an unrelated type is described as an unreadable invite, and its own text
    // ("odd") is not shown.
    EXPECT_EQ(of(std::runtime_error("odd"), true, false).text, QStringLiteral("The QR code could not be read correctly. Scan it again"));
    // This wording ends with "on the other PC", unlike the pasted `bad_invite` text in the table
    // above, so the two cannot be compared through pairErrorText.
    EXPECT_EQ(of(std::runtime_error("odd"), false, false).text,
              QStringLiteral("This invite link is not valid. Copy it again on the other PC"));
}

class PairDialogs : public test::SyncUiFixture {};

// Each case opens a new dialog on a scanner that starts in the given status. The failure detail
// picks the sentence for `failed`: "denied" leads to the advice about camera access, and "input:
// busy" to the one that also mentions other apps.
TEST_F(PairDialogs, CameraStatesThroughTheScanner) {
    SyncBase& base = *desk().base;
    show();
    struct Case {
        QrScanStatus start;
        std::optional<QString> failure;
        const char* line;
        // Whether the camera frame is visible. It is hidden when there is no camera or the camera
        // failed, leaving only the status line.
        bool frame;
    };
    const std::vector<Case> cases = {
        {QrScanStatus::starting, std::nullopt, "Starting camera…", true},
        {QrScanStatus::scanning, std::nullopt, "", true},
        {QrScanStatus::noCamera, std::nullopt, "No camera found. Use \"Paste invite link\" instead", false},
        {QrScanStatus::failed, QStringLiteral("denied"),
         "Camera access is off. Allow Orlun Player to use the camera in your system's privacy settings (Privacy > Camera)", false},
        {QrScanStatus::failed, QStringLiteral("input: busy"),
         "Can't use the camera. Check that no other app is using it and that it's allowed in your system's privacy "
         "settings (Privacy > Camera)",
         false},
    };
    for (const Case& c : cases) {
        // Both values must be set before the dialog is made, because the fake scanner takes its
        // starting state from them.
        scannerStart = c.start;
        scannerFailure = c.failure;
        auto* dialog = new ScanInviteDialog(window.get(), base, scan);
        dialog->open();
        settle();
        EXPECT_EQ(dialog->statusText(), QString::fromUtf8(c.line));
        EXPECT_EQ(dialog->frame()->isVisible(), c.frame) << c.line;
        if (c.frame) {
            EXPECT_TRUE(dialog->frame()->spinning());  // no picture from the fake
        }
        EXPECT_FALSE(dialog->offersScanAgain());
        // The scanner is caught while the dialog is still open. A QPointer turns null if the
        // object is deleted, so the ASSERT below stops the test instead of letting it read a dead
        // scanner.
        QPointer<FakeScanner> scanner = lastScanner;
        dialog->done();
        settle();
        ASSERT_TRUE(scanner);
        EXPECT_TRUE(scanner->disposed);  // closing stops the camera
    }
}

// Follows one dialog through a foreign code, a damaged invite and a retry. The foreign code only
// changes the status line and scanning goes on; the damaged invite starts a pairing, which ends in
// an error the user has to leave with again().
TEST_F(PairDialogs, ScanningAnotherAppsCodeThenAFailedPairingThenScanAgain) {
    SyncBase& base = *desk().base;
    show();
    auto* dialog = new ScanInviteDialog(window.get(), base, scan);
    dialog->open();
    settle();
    lastScanner->see(QStringLiteral("https://example.com/menu"));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Not a Orlun Player code"));
    EXPECT_EQ(lastScanner->status(), QrScanStatus::scanning);

    // The spaces around the text do not make it a foreign code: it is still taken as an invite,
    // and fails because the rest cannot be read.
    lastScanner->see(QStringLiteral(" orlun://pair?broken "));
    // The outcome comes later than see(), so the error is read only after the dialog has stopped
    // being busy.
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(dialog->error(), QStringLiteral("The QR code could not be read correctly. Scan it again"));
    EXPECT_EQ(dialog->statusText(), *dialog->error());
    EXPECT_EQ(dialog->frame()->veil(), CameraFrame::Veil::failed);
    EXPECT_TRUE(dialog->offersScanAgain());
    EXPECT_FALSE(dialog->offersUpdate());

    // Trying again resumes the scanner, as its count of 1 shows, and clears the error, the retry
    // offer and the veil together.
    test::waitFor(dialog->again());
    EXPECT_EQ(lastScanner->resumes, 1);
    EXPECT_FALSE(dialog->error());
    EXPECT_FALSE(dialog->offersScanAgain());
    EXPECT_EQ(dialog->frame()->veil(), CameraFrame::Veil::none);
    dialog->done();
}

TEST_F(PairDialogs, AScannedInvitePairsAndSaysSo) {
    SyncBase& here = *desk().base;
    SyncBase& other = *desk().base;
    show();
    const QString link = other.pairing().nodePairing().invite({kLocal}).toUri();
    PcPairButtons buttons(here, &scan, window.get());
    // The flow is started but not waited for yet. It needs the warning answered and a code seen
    // first, so waiting here would never end.
    auto flow = buttons.scan();
    settle();
    // The warning about computers staying in step comes first.
    auto* warning = openDialog<OverlayDialog>(window.get());
    ASSERT_NE(warning, nullptr);
    // The scan dialog is an OverlayDialog too, so the lookup above could also have found that one.
    // The failed cast proves that the warning came first.
    EXPECT_EQ(qobject_cast<ScanInviteDialog*>(warning), nullptr);
    // Passing true accepts the warning and lets the flow go on to the camera dialog; done()
    // without a value dismisses it.
    warning->done(true);
    settle();
    auto* dialog = openDialog<ScanInviteDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    lastScanner->see(link);
    // Paired computers and the snack are checked only after the flow has ended, as the connection
    // to the other desk is made while it runs.
    test::waitFor(std::move(flow));
    ASSERT_EQ(here.pairing().pairedBases().size(), 1u);
    ASSERT_NE(DeskSnack::current(), nullptr);
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Paired"));
}

// Cancelling settles the flow's result at once: it is empty even if the pairing succeeds
// afterwards. The final wait does not check its outcome, since either ending is allowed.
TEST_F(PairDialogs, ClosingWhileConnectingIgnoresTheOutcome) {
    SyncBase& here = *desk().base;
    SyncBase& other = *desk().base;
    show();
    const QString link = other.pairing().nodePairing().invite({kLocal}).toUri();
    // scanInvite is called directly rather than through PcPairButtons, so no warning has to be
    // accepted before the camera dialog.
    auto flow = scanInvite(window.get(), here, scan);
    settle();
    auto* dialog = openDialog<ScanInviteDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    QPointer<FakeScanner> scanner = lastScanner;
    scanner->see(link);
    // Busy is checked straight after see(), with no settling between, so the dialog must enter
    // this state before see() returns. Waiting first could let the pairing finish and leave
    // nothing to cancel.
    ASSERT_TRUE(dialog->busy());
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Connecting…"));
    EXPECT_EQ(dialog->frame()->veil(), CameraFrame::Veil::scanned);
    dialog->done();  // Cancel while "Connecting…"
    const std::optional<Peer> peer = test::waitFor(std::move(flow));
    EXPECT_FALSE(peer);
    // The scanner may already be deleted along with the dialog, which counts as stopped; if it
    // still exists, it must have been disposed.
    EXPECT_TRUE(!scanner || scanner->disposed);
    // The pairing itself may still complete in the sync service.
    test::spinUntil([&] { return !here.pairing().pairedBases().empty(); }, 5000);
}

TEST_F(PairDialogs, APauseDuringTheDialogSaysSyncIsOff) {
    SyncBase& here = *desk().base;
    SyncBase& other = *desk().base;
    show();
    const QString link = other.pairing().nodePairing().invite({kLocal}).toUri();
    auto* scanDialog = new ScanInviteDialog(window.get(), here, scan);
    scanDialog->open();
    settle();
    // The pause comes after the dialog has opened and the invite is valid, so the pause alone can
    // explain the failure.
    here.setPaused(true);
    lastScanner->see(link);
    ASSERT_TRUE(test::spinUntil([&] { return !scanDialog->busy(); }));
    EXPECT_EQ(scanDialog->error(), QStringLiteral("Sync is off. Turn Sync on, then try again"));
    scanDialog->done();

    // The link is given as the field's first text, which lets pair() run without typing. Sync is
    // still paused from the first half of the test.
    auto* pasteDialog = new PasteInviteDialog(window.get(), here, link);
    pasteDialog->open();
    test::waitFor(pasteDialog->pair());
    EXPECT_EQ(pasteDialog->error(), QStringLiteral("Sync is off. Turn Sync on, then try again"));
    // Covers both attempts: neither the scanned nor the pasted invite left a paired computer
    // behind.
    EXPECT_TRUE(here.pairing().pairedBases().empty());
    pasteDialog->done();
}

// Three texts fail at different depths: an empty field, text that is no invite link, and a link
// with the right beginning but unreadable contents. Each has its own sentence, so the user knows
// whether to paste, to copy something else or to copy again.
TEST_F(PairDialogs, PasteChecksTheTextBeforePairing) {
    SyncBase& here = *desk().base;
    show();
    auto* dialog = new PasteInviteDialog(window.get(), here, QString());
    dialog->open();
    test::waitFor(dialog->pair());
    EXPECT_EQ(dialog->error(), QStringLiteral("Paste the invite link first"));
    dialog->field()->setPlainText(QStringLiteral("hello there"));
    EXPECT_FALSE(dialog->error());  // an edit clears the error
    test::waitFor(dialog->pair());
    EXPECT_EQ(dialog->error(),
              QStringLiteral("This is not an invite link. Paste the text copied with \"Copy invite link\""));
    EXPECT_FALSE(dialog->busy());
    dialog->field()->setPlainText(QStringLiteral("orlun://pair?v=1&broken"));
    test::waitFor(dialog->pair());
    EXPECT_EQ(dialog->error(), QStringLiteral("This invite link is not valid. Copy it again"));
    EXPECT_FALSE(dialog->offersUpdate());
    dialog->done();
}

TEST_F(PairDialogs, APastedTextInviteWaitsForItsCode) {
    SyncBase& here = *desk().base;
    SyncBase& other = *desk().base;
    show();
    // The second argument asks for the text form of the invite. The peer paired from it has
    // confirmCode set, and this computer keeps an entry for it in readerCodes under the peer's
    // device id.
    const QString text = other.pairing().nodePairing().invite({kLocal}, true).toUri();
    // The spaces and line break around the link imitate a careless copy; pairing must succeed in
    // spite of them.
    auto flow = pasteInvite(window.get(), here, QStringLiteral("  ") + text + QStringLiteral("\n"));
    settle();
    auto* dialog = openDialog<PasteInviteDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    // The result is kept and not waited for, so that the busy state and the locked field can be
    // seen while pairing is under way.
    auto pairing = dialog->pair();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->field()->isEnabled());
    const std::optional<Peer> peer = test::waitFor(std::move(flow));
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->deviceId, other.stack().identity().deviceId());
    EXPECT_TRUE(peer->confirmCode);
    EXPECT_TRUE(here.pairing().readerCodes.count(peer->deviceId));
}

TEST_F(PairDialogs, PasteTakesAnInviteFromTheClipboard) {
    SyncBase& here = *desk().base;
    show();
    PcPairButtons buttons(here, &scan, window.get());
    // Runs one paste from clipboard to closed dialog and returns the field's text. An empty string
    // means the dialog opened with an empty field; nullopt means it did not open, so the two must
    // not be treated alike.
    const auto fieldAfterPaste = [&](const QString& clipboard, bool confirm) -> std::optional<QString> {
        QGuiApplication::clipboard()->setText(clipboard);
        auto flow = buttons.paste();
        settle();
        auto* warning = openDialog<OverlayDialog>(window.get());
        if (!warning) return std::nullopt;
        if (confirm) {
            warning->done(true);
        } else {
            warning->done();
        }
        settle();
        std::optional<QString> field;
        if (auto* dialog = openDialog<PasteInviteDialog>(window.get())) {
            field = dialog->field()->toPlainText();
            // The dialog has to be closed before the flow is waited for, since the flow lasts as
            // long as the dialog is open.
            dialog->done();
        }
        test::waitFor(std::move(flow));
        settle();
        return field;
    };
    EXPECT_EQ(fieldAfterPaste(QStringLiteral("  orlun://pair?v=1&x=2 \n"), true), QStringLiteral("orlun://pair?v=1&x=2"));
    // Text that is no invite is not copied into the field, but the dialog still opens so that the
    // user can paste something else.
    EXPECT_EQ(fieldAfterPaste(QStringLiteral("shopping list"), true), QString());
    EXPECT_EQ(fieldAfterPaste(QStringLiteral("orlun://pair?v=1"), false), std::nullopt);  // the warning was dismissed
    EXPECT_EQ(pasteInitialText(QString()), QString());
}

}  // namespace
}  // namespace orlun
