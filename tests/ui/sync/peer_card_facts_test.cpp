// What a device card shows for devices in typical states: computers and phones, a computer
// waiting for its pairing code (live and expired), sync failures, pauses on either side,
// holds and updates, to the buttons shown and enabled, the state line and its colour.

#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "ui/sync/peer_card_facts.h"

namespace orlun {
namespace {

// Builds device states by hand, passes them to peerCardFacts and compares the returned texts and
// flags, without making a widget. The computer() and phone() helpers give a device with nothing
// wrong, and each case changes only the fields it is about. The first test runs a table over
// buttons, state line and status; the second checks how times, counts and sizes are worded. Time
// and zone are passed in as constants, so "Today" and "Yesterday" come out the same on any
// machine.
const QTimeZone kZone = QTimeZone::utc();
const QDateTime kNow = QDateTime(QDate(2026, 3, 12), QTime(10, 0), kZone);

// A computer in good order: error, pause, hold and compat keep their defaults. Changing those
// defaults would shift nearly every expected row below.
PeerCardInput computer() {
    PeerCardInput in;
    in.name = QStringLiteral("Studio");
    in.base = true;
    in.keepsFiles = true;
    return in;
}

// Leaves `base` and `keepsFiles` at their defaults, which is what separates it from computer().
// Its card has no Sync now button, keep row or state line.
PeerCardInput phone() {
    PeerCardInput in;
    in.name = QStringLiteral("iPhone");
    return in;
}

struct Case {
    const char* what;
    PeerCardInput in;
    // Shown and enabled are separate because a paused computer keeps its Sync now button on the
    // card but cannot press it.
    bool syncNowShown;
    bool syncNowEnabled;
    bool baseChoice;
    bool keepRow;
    bool updateNote;
    // Empty when no state line is expected; stateWarn is then not compared, as there is no text to
    // colour.
    QString stateLine;
    bool stateWarn;
    // Also decides the expected statusWarn: any status text must be marked as a warning, and an
    // empty one must not.
    QString status;
};

TEST(PeerCardFacts, ButtonsAndStateLineFollowTheDeviceState) {
    setEnglish(true);
    const QString every5 = QStringLiteral("Syncs automatically every 5 minutes");
    const QString off = QStringLiteral("Sync is off");
    std::vector<Case> cases;
    // Rows are filled by position, and five of the values are neighbouring bools. Swapping two of
    // them, or reordering the struct's fields, would still compile and quietly test something
    // else.
    cases.push_back({"computer, all well", computer(), true, true, false, true, false, every5, false, {}});
    cases.push_back({"phone", phone(), false, false, false, false, false, {}, false, {}});
    {
        // Each push_back stores a copy, so `in` can be changed further for the next row without
        // touching the one before. The changes add up: the expired row is still awaiting.
        PeerCardInput in = computer();
        in.awaiting = true;
        cases.push_back({"computer awaiting its code", in, false, false, false, false, false,
                         QStringLiteral("Waiting for the pairing code to be entered"), false, {}});
        in.codeExpired = true;
        in.paused = true;  // no "Sync is off" while awaiting
        cases.push_back({"computer whose code expired", in, false, false, false, false, false,
                         QStringLiteral("The pairing code expired. Try Sync now. If it still fails, scan the QR code again or remove the pairing"),
                         false, {}});
    }
    {
        PeerCardInput in = computer();
        // A known reason is put into words ("can't reach it"), while an unknown one such as "disk
        // full" appears in the brackets as it is.
        in.error = QStringLiteral("network");
        cases.push_back({"network error", in, true, true, false, true, false, QStringLiteral("Last sync failed (can't reach it)"), true, {}});
        in.error = QStringLiteral("disk full");
        cases.push_back({"other error", in, true, true, false, true, false, QStringLiteral("Last sync failed (disk full)"), true, {}});
    }
    {
        PeerCardInput in = computer();
        // The pause is told by the status, so the state line keeps its usual text about syncing
        // every 5 minutes.
        in.paused = true;
        cases.push_back({"this computer paused", in, true, false, false, true, false, every5, false, off});
        // Paused on both sides, the local pause decides the wording, but the hold still turns
        // stateWarn on.
        in.heldBy = QStringLiteral("paused");
        cases.push_back({"paused here, held there", in, true, false, false, true, false, every5, true, off});
    }
    {
        PeerCardInput in = computer();
        // A pause on the other computer leaves Sync now enabled here, unlike a local one.
        in.heldBy = QStringLiteral("paused");
        cases.push_back({"peer paused", in, true, true, false, true, false, QStringLiteral("Sync is turned off on Studio"), true, {}});
        // Waiting for a choice is a normal step, so this hold has a sentence but no warning
        // colour.
        in.heldBy = QStringLiteral("awaiting_choice");
        cases.push_back({"peer choosing", in, true, true, false, true, false,
                         QStringLiteral("Studio is choosing whether to keep this PC's songs. Song sync starts once they choose"), false, {}});
    }
    {
        PeerCardInput in = computer();
        // While the choice is open it takes the place of the keep row.
        in.needsBaseChoice = true;
        cases.push_back({"base choice open", in, true, true, true, false, false, every5, false, {}});
    }
    {
        PeerCardInput in = computer();
        in.compat = SyncCompat::updatePeer;
        // The error is set on purpose: a needed update outranks it, so the state line stays empty
        // and only the update note is shown.
        in.error = QStringLiteral("network");
        cases.push_back({"update needed", in, true, false, false, true, true, {}, false, {}});
        PeerCardInput p = phone();
        p.compat = SyncCompat::updateSelf;
        cases.push_back({"phone needing an update here", p, false, false, false, false, true, {}, false, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeerCardFacts f = peerCardFacts(c.in, kNow, kZone);
        EXPECT_EQ(f.showSyncNow, c.syncNowShown);
        EXPECT_EQ(f.syncNowEnabled, c.syncNowEnabled);
        EXPECT_EQ(f.showBaseChoice, c.baseChoice);
        EXPECT_EQ(f.showKeepRow, c.keepRow);
        EXPECT_EQ(f.showUpdateNote, c.updateNote);
        EXPECT_EQ(f.stateLine, c.stateLine);
        if (!c.stateLine.isEmpty()) {
            EXPECT_EQ(f.stateWarn, c.stateWarn);
        }
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.statusWarn, !c.status.isEmpty());
    }
}

TEST(PeerCardFacts, CountsNotesAndWhatTheDeviceGets) {
    setEnglish(true);
    PeerCardInput in = computer();
    // 3600 seconds before 10:00 is 9:00 on the same day, hence "Today 9:00". One calendar day back
    // keeps the hour and gives "Yesterday 10:00".
    in.stats.lastSeen = kNow.addSecs(-3600);
    in.stats.lastSync = kNow.addDays(-1);
    in.stats.lastSent = 1;
    in.stats.lastReceived = 1234;
    // Sizes count in steps of 1024: 1,610,612,736 is 1.5 × 1024 × 1024 × 1024, shown as "1.5 GB".
    // In the same way 2 × 1,048,576 bytes become "2 MB".
    in.stats.lastReceivedBytes = 1'610'612'736;
    in.giveAll = true;
    in.giveCount = 1;
    in.giveBytes = 2 * 1'048'576;
    in.cancelledNote = true;
    in.heldBack.stopped = QStringLiteral("no_space");
    // Only the track that needs permission is counted, which gives "(1 song)"; the one marked
    // "other" adds no line. The reason for stopping comes first, on a line of its own.
    in.heldBack.tracks = {{QStringLiteral("t1"), QStringLiteral("needs_permission")}, {QStringLiteral("t2"), QStringLiteral("other")}};
    PeerCardFacts f = peerCardFacts(in, kNow, kZone);
    EXPECT_EQ(f.connection, QStringLiteral("Last seen Today 9:00"));
    EXPECT_EQ(f.lastSync, QStringLiteral("Yesterday 10:00"));
    EXPECT_EQ(f.sent, QStringLiteral("1 song"));
    EXPECT_EQ(f.received, QStringLiteral("1,234 songs"));
    EXPECT_EQ(f.receivedBytes, QStringLiteral("1.5 GB"));
    EXPECT_EQ(f.keepRow, QStringLiteral("Keep on this PC: Yes"));
    EXPECT_EQ(f.notes, QStringList{QStringLiteral("Cancelled on Studio")});
    EXPECT_EQ(f.heldBack, QStringLiteral("Not enough free space on Studio\nWaiting for permission on Studio (1 song)"));
    EXPECT_EQ(f.getsTitle, QStringLiteral("Songs to send"));
    EXPECT_EQ(f.getsSummary, QStringLiteral("All (1 song · 2 MB)"));

    // With no last sync set the card says "Never", and being connected replaces the last seen
    // time. Zero bytes are still written out, as "0 KB".
    PeerCardInput p = phone();
    p.connected = true;
    p.pausedNote = true;
    p.playlists = 2;
    p.mode = SelectionMode::selected;
    p.sendCount = 1500;
    p.sendBytes = 0;
    p.canCancel = true;
    p.hasPausedLeft = true;
    f = peerCardFacts(p, kNow, kZone);
    EXPECT_EQ(f.connection, QStringLiteral("Connected"));
    EXPECT_EQ(f.lastSync, QStringLiteral("Never"));
    EXPECT_EQ(f.notes, QStringList{QStringLiteral("Paused: Sync was turned off on iPhone")});
    EXPECT_EQ(f.getsTitle, QStringLiteral("Songs to sync"));
    EXPECT_EQ(f.getsSummary, QStringLiteral("2 playlists · only chosen songs (1,500 songs · 0 KB)"));
    EXPECT_TRUE(f.showCancel);
    // Only the opening sentence is compared, so the rest of the text may change without breaking
    // the test.
    EXPECT_TRUE(f.cancelText.startsWith(QStringLiteral("A paused sync is waiting.")));
    p.hasLiveRun = true;  // while files move the row has no text
    EXPECT_EQ(peerCardFacts(p, kNow, kZone).cancelText, QString());
    p.paused = true;  // the phone's pause note is not shown while this computer is paused
    EXPECT_TRUE(peerCardFacts(p, kNow, kZone).notes.isEmpty());

    // The same input again in Japanese: the words, brackets and separator change, while the digits
    // keep their grouping ("1,234").
    setEnglish(false);
    f = peerCardFacts(in, kNow, kZone);
    EXPECT_EQ(f.getsSummary, QStringLiteral("すべて（1 曲・2 MB）"));
    EXPECT_EQ(f.received, QStringLiteral("1,234 曲"));
    setEnglish(true);
}

}  // namespace
}  // namespace orlun
