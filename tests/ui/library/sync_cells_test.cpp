// The sync cells and the notes of songs that are not on this computer.

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "ui/library/sync_cells.h"

namespace orlun::test {
namespace {

// Drives the functions that turn a song's sync state into a cell's text, ink and tooltip, by
// changing fields of the fixture's `sync` object and calling them again. Within a test the state
// piles up: a field set early stays set unless a later line replaces or clears it. Each
// expectation therefore also fixes which condition wins over those set before it, and moving an
// assignment changes what the lines after it check.
class SyncCellsTest : public LibraryFixture {};

TEST_F(SyncCellsTest, PhoneAndStatusCells) {
    const Track a = song(1, QStringLiteral("a"));
    const Track m = missingSong(2, QStringLiteral("m"));
    EXPECT_EQ(phoneCell(&sync, a, std::nullopt).text, QStringLiteral("–"));
    EXPECT_EQ(syncStateCell(&sync, a, std::nullopt).text, QString());
    const std::optional<QString> peer = QStringLiteral("p");
    EXPECT_EQ(phoneCell(&sync, a, peer).text, QStringLiteral("…"));
    EXPECT_EQ(syncStateCell(&sync, a, peer).text, QStringLiteral("Reading…"));
    // Both songs are wanted, so the two texts that follow differ only because m is a missing song.
    sync.wanted = {{1, true}, {2, true}};
    EXPECT_EQ(phoneCell(&sync, a, peer).ticked, true);
    EXPECT_EQ(syncStateCell(&sync, a, peer), (CellText{QStringLiteral("At next sync"), CellInk::warn, {}}));
    EXPECT_EQ(syncStateCell(&sync, m, peer).text, QStringLiteral("Can’t send from this PC"));
    // Song 1 is still wanted here, so delivery goes before "At next sync".
    sync.delivered = {1};
    EXPECT_EQ(syncStateCell(&sync, a, peer).text, QStringLiteral("✓ Delivered"));
    // Song 1 also stays in `delivered`, so a failure goes before an earlier delivery.
    sync.failure = {{1, QStringLiteral("disk")}};
    EXPECT_EQ(syncStateCell(&sync, a, peer),
              (CellText{QStringLiteral("Failed · retries next sync"), CellInk::danger,
                        QStringLiteral("Transfer failed (disk)")}));
    sync.pct = {{1, 42}};  // a running transfer goes before the older failure
    EXPECT_EQ(syncStateCell(&sync, a, peer).text, QStringLiteral("Transferring (42%)"));
    // The failure and the delivery of song 1 are still set, so an unwanted song reads "Not synced"
    // whatever happened to it before.
    sync.wanted = {{1, false}};
    sync.pct.clear();
    EXPECT_EQ(syncStateCell(&sync, a, peer).text, QStringLiteral("Not synced"));
}

TEST_F(SyncCellsTest, FailReasons) {
    EXPECT_EQ(failReasonText(QStringLiteral("network")),
              QStringLiteral("The connection dropped. The next sync resumes it"));
    EXPECT_EQ(failReasonText(QStringLiteral("hash_mismatch")),
              QStringLiteral("The received file was damaged. The next sync sends it again"));
    EXPECT_EQ(failReasonText(QStringLiteral("write")),
              QStringLiteral("Could not save the file (check free space and permissions)"));
}

TEST_F(SyncCellsTest, ThisPcCellAndNote) {
    const Track a = song(1, QStringLiteral("a"));
    EXPECT_EQ(thisPcBox(&sync, a).text, QStringLiteral("…"));
    sync.keeps = {{1, true}};
    EXPECT_EQ(thisPcBox(&sync, a).tooltip, QStringLiteral("Synced with paired devices (click to stop)"));
    sync.bases = {QStringLiteral("pc1"), QStringLiteral("pc2")};
    EXPECT_FALSE(thisPcNote(&sync, a).has_value());
    sync.failure = {{1, QStringLiteral("network")}};
    EXPECT_EQ(thisPcNote(&sync, a)->ink, CellInk::danger);
    // The failure from the step above still stands, so being excluded on other computers goes
    // before it.
    sync.excluding = {{1, {QStringLiteral("Desk"), QStringLiteral("Lap")}}};
    EXPECT_EQ(*thisPcNote(&sync, a), (CellText{QStringLiteral("Not on Desk, Lap"), CellInk::warn,
                                               QStringLiteral("Not synced on Desk, Lap")}));
}

TEST_F(SyncCellsTest, MissingSongNotes) {
    const Track m = missingSong(2, QStringLiteral("m"));
    // Joins the notes in the order they come, so the checks cover their order and number too.
    // `sync` is read at each call, which lets the last step change it between calls.
    auto texts = [&](const ArrivalInputs& in) {
        QStringList out;
        for (const CellText& c : missingNotes(&sync, m, in)) out.append(c.text);
        return out.join(QStringLiteral(" | "));
    };
    ArrivalInputs in;
    EXPECT_EQ(texts(in), QStringLiteral("Not on this PC"));
    in.wanted = {QStringLiteral("sync2")};
    EXPECT_EQ(texts(in), QStringLiteral("Not on this PC | Not available from paired devices"));
    in.sources = {{QStringLiteral("sync2"), {QStringLiteral("p")}}};
    EXPECT_EQ(texts(in), QStringLiteral("Not on this PC | Arrives at next sync"));
    in.pending = {QStringLiteral("sync2")};
    EXPECT_EQ(texts(in), QStringLiteral("Not on this PC | Getting back"));
    // wanted, sources and pending still name the song, so a device that withholds it goes before
    // "Getting back".
    sync.withholding = {{2, {QStringLiteral("Anna")}}};
    EXPECT_EQ(texts(in), QStringLiteral("Not on this PC | Anna is set not to share this"));
}

}  // namespace
}  // namespace orlun::test
