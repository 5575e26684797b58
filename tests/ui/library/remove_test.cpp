// Removing songs: the dialog's texts and notes, the Trash and library-only paths, a Trash
// move that fails for some files, a screen that goes away, and songs that are not here.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "library_fixture.h"
#include "widgets/overlay_layer.h"
#include "widgets/desk_snack.h"
#include "ui/library/remove_dialog.h"

namespace orlun::test {
namespace {

// Runs the removal flow against a fake Trash. The flow is a coroutine that waits on a dialog, so a
// test starts it, fetches the dialog, answers it, and then settles before checking results.
class RemoveTest : public LibraryFixture {
protected:
    void SetUp() override {
        // Must come first: the base SetUp clears LibraryHooks and would wipe the recycle hook set
        // below.
        LibraryFixture::SetUp();
        show();
        // A child of its own, so a test can delete the screen while the window and its scopes
        // stay.
        screen = new QWidget(window.get());
        LibraryHooks::get().recycle = [this](QStringList paths) -> QCoro::Task<bool> {
            // Records the paths before deciding, so refused files are listed too. The answer
            // covers the whole call: one failing path makes it false.
            recycled.append(paths);
            for (const QString& p : paths) {
                if (failing.contains(p)) co_return false;
            }
            co_return true;
        };
    }
    // Starts the removal; answers when the dialog is up (or the flow ended without one).
    std::shared_ptr<bool> start(QList<Track> tracks) {
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes its values as parameters, because the closure is
        // gone after this statement while the coroutine lives on; parameters are kept in its
        // frame. A QCoro task starts at once and keeps running when the returned object is
        // dropped, so the flow has reached its first real wait when start returns.
        [](QWidget* s, QList<Track> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await confirmRemoveTracks(s, t);
            *d = true;
        }(screen, std::move(tracks), done);
        return done;
    }
    template <typename D>
    D* dialog() {
        // Null when the top overlay is of another type or there is none, so tests also use it to
        // check that no dialog is up.
        return qobject_cast<D*>(OverlayLayer::of(window.get()).top());
    }
    void settle(const std::shared_ptr<bool>& done) {
        // Bounded, so a flow that never ends fails the test and does not hang it. The assertion
        // below only leaves this helper; the calling test goes on.
        for (int i = 0; i < 200 && !*done; ++i) QApplication::processEvents();
        ASSERT_TRUE(*done);
    }
    QString snack() const { return DeskSnack::current() ? DeskSnack::current()->text() : QString(); }

    QWidget* screen = nullptr;
    QStringList recycled;
    QSet<QString> failing;
};

TEST_F(RemoveTest, DialogTextsFollowThePairedComputers) {
    const QList<Track> three{song(1, QStringLiteral("a")), song(2, QStringLiteral("b")),
                             song(3, QStringLiteral("c"))};
    {
        // The third argument names the paired computers and the fourth counts the songs that are
        // on this PC only. With no computers the title and button name no place.
        RemoveDialog d(screen, {three[0]}, {}, 0);
        EXPECT_EQ(d.title(), QStringLiteral("Remove this song?"));
        EXPECT_EQ(d.primaryLabel(), QStringLiteral("Remove"));
        EXPECT_EQ(d.notes(), QStringList{QStringLiteral(
                                 "Copies of this song sent to paired devices are removed at the next sync")});
    }
    {
        // All 3 songs are on this PC only, so title and button both say so.
        RemoveDialog d(screen, three, {QStringLiteral("Desk")}, 3);
        EXPECT_EQ(d.title(), QStringLiteral("Remove 3 songs from this PC?"));
        EXPECT_EQ(d.primaryLabel(), QStringLiteral("Remove from this PC"));
        EXPECT_EQ(d.notes(), QStringList{QStringLiteral(
                                 "Removed from this PC only (paired devices keep them).")});
    }
    {
        // With 1 of 3 on this PC only the title stays general, and the notes tell the two groups
        // apart.
        RemoveDialog d(screen, three, {QStringLiteral("Desk"), QStringLiteral("Lap")}, 1);
        EXPECT_EQ(d.title(), QStringLiteral("Remove 3 songs?"));
        const QStringList notes = d.notes();
        ASSERT_EQ(notes.size(), 3);
        EXPECT_EQ(notes[1], QStringLiteral("1 of them is removed from this PC only."));
        EXPECT_TRUE(notes[2].startsWith(QStringLiteral("Also removed from paired devices (Desk, Lap); "
                                                       "moving files to the Trash applies there too.")));
        EXPECT_TRUE(notes[2].endsWith(QStringLiteral("show the \"This PC\" column and uncheck them first.")));
    }
    QList<Track> four = three;
    four.append(song(4, QStringLiteral("d")));
    // Up to three titles are written out; with four, the first two are shown and the other 2 are
    // counted.
    EXPECT_EQ(removeSongListText(four), QStringLiteral("a, b and 2 more"));
    EXPECT_EQ(removeSongListText(three), QStringLiteral("a, b, c"));
}

TEST_F(RemoveTest, LibraryOnlyHidesThePaths) {
    auto done = start({song(1, QStringLiteral("a")), song(2, QStringLiteral("b"))});
    auto* d = dialog<RemoveDialog>();
    ASSERT_NE(d, nullptr);
    // Keeping the files is the default; the Trash has to be chosen.
    EXPECT_FALSE(d->toTrash());
    d->confirm();
    settle(done);
    EXPECT_EQ(prefs->hiddenInOrder(),
              (QStringList{QStringLiteral("/music/1.mp3"), QStringLiteral("/music/2.mp3")}));
    EXPECT_TRUE(recycled.isEmpty());
    // The last figure of the recorded call is 0 here and 1 in the tests that move files to the
    // Trash.
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("forget 1,2 0")});
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(snack(), QStringLiteral("Removed 2 songs from the library (files kept)"));
}

TEST_F(RemoveTest, PartialTrashFailureFinishesTheMovedSongs) {
    failing = {QStringLiteral("/music/2.mp3")};
    // A second file belonging to song 1; it follows the songs' own files into the Trash.
    sync.extraFiles = {QStringLiteral("/recv/1.mp3")};
    auto done = start({song(1, QStringLiteral("a")), song(2, QStringLiteral("b")),
                       song(3, QStringLiteral("c"))});
    auto* d = dialog<RemoveDialog>();
    ASSERT_NE(d, nullptr);
    d->choose(true);
    d->confirm();
    settle(done);
    EXPECT_EQ(recycled, (QStringList{QStringLiteral("/music/1.mp3"), QStringLiteral("/music/2.mp3"),
                                     QStringLiteral("/music/3.mp3"), QStringLiteral("/recv/1.mp3")}));
    // Only the moved songs are forgotten; song 2 keeps its place because its file is still there.
    // The fake answers once per call, so a batch holding song 2 would have reported failure for 1
    // and 3 as well.
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("forget 1,3 1")});
    // Songs whose files went to the Trash need no hidden path, unlike a library-only removal.
    EXPECT_TRUE(prefs->hiddenInOrder().isEmpty());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(snack(), QStringLiteral("Moved 2 songs to the Trash (could not move 1 file)"));
}

TEST_F(RemoveTest, FailedTrashChangesNothing) {
    failing = {QStringLiteral("/music/1.mp3"), QStringLiteral("/music/2.mp3")};
    auto done = start({song(1, QStringLiteral("a")), song(2, QStringLiteral("b"))});
    auto* d = dialog<RemoveDialog>();
    ASSERT_NE(d, nullptr);
    d->choose(true);
    d->confirm();
    settle(done);
    // With no file moved, nothing is forgotten and the library is not read again.
    EXPECT_TRUE(sync.calls.isEmpty());
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(snack(), QStringLiteral("Could not move the files to the Trash"));
}

TEST_F(RemoveTest, ScreenGoneAfterTheMoveStillFinishesTheRemoval) {
    bool moved = false;
    LibraryHooks::get().recycle = [this, &moved](QStringList) -> QCoro::Task<bool> {
        // Runs inside the flow's own wait for the Trash, so everything after it must do without
        // the screen. The files are already gone by then, and stopping would leave their songs in
        // the library.
        delete screen;  // the screen closes while the files move
        screen = nullptr;
        moved = true;
        co_return true;
    };
    auto done = start({song(1, QStringLiteral("a"))});
    auto* d = dialog<RemoveDialog>();
    ASSERT_NE(d, nullptr);
    d->choose(true);
    d->confirm();
    settle(done);
    EXPECT_TRUE(moved);
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("forget 1 1")});
    EXPECT_EQ(reloads, 1);
}

TEST_F(RemoveTest, MixedAndMissingSelections) {
    auto done = start({song(1, QStringLiteral("a")), missingSong(2, QStringLiteral("m"))});
    // Present and missing songs together end the flow with a snack and no dialog, so it can be
    // settled right away.
    settle(done);
    EXPECT_EQ(snack(), QStringLiteral("Remove songs that are not on this PC separately from the others"));
    EXPECT_EQ(dialog<RemoveDialog>(), nullptr);

    done = start({missingSong(2, QStringLiteral("m")), missingSong(3, QStringLiteral("n"))});
    auto* d = dialog<RemoveMissingDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), QStringLiteral("Remove 2 songs?"));
    // Passing true is the yes of this dialog; the cancel test calls done without an argument.
    d->done(true);
    settle(done);
    // The single entry also shows that the refused mixed selection above made no sync call.
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("forgetMissing 2,3")});
    EXPECT_TRUE(recycled.isEmpty());
    EXPECT_TRUE(prefs->hiddenInOrder().isEmpty());
    // The library is not read again, since missing songs come from the sync base and not from the
    // track source.
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(snack(), QStringLiteral("Removed 2 songs"));
}

TEST_F(RemoveTest, CancelChangesNothing) {
    auto done = start({song(1, QStringLiteral("a"))});
    auto* d = dialog<RemoveDialog>();
    ASSERT_NE(d, nullptr);
    d->done();
    settle(done);
    EXPECT_TRUE(sync.calls.isEmpty());
    EXPECT_TRUE(prefs->hiddenInOrder().isEmpty());
}

}  // namespace
}  // namespace orlun::test
