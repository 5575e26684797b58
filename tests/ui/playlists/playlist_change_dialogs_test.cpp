// The dialogs about playlist changes from other devices: the run over every waiting change,
// one playlist's change from its mark, the fingerprint an answer carries and a change that
// moved on while its dialog was open, and the return to sync.

#include <QCheckBox>

#include "core/async.h"
#include "ui/playlists/playlist_change_dialogs.h"
#include "ui/playlists/playlist_pending_mark.h"
#include "playlists_fixture.h"

namespace orlun::test {
namespace {

// The name and sync id are derived from the app id: edit("a", 1, "fa") gives sync id "s-a" and
// name "List a", the name the dialog titles below are matched against. The form is the fingerprint
// that comes back with an answer, so give each version of a change its own, as in "f1" and "f2"
// for two versions of "a".
PlaylistChange edit(const QString& app, int added, const QString& form) {
    PlaylistChange c;
    c.appId = app;
    c.syncId = QStringLiteral("s-") + app;
    c.name = QStringLiteral("List ") + app;
    c.kind = PlaylistChangeKind::edited;
    c.added = added;
    c.shownForm = form;
    return c;
}

// Starts from an edit with no added songs, so an edit and a deletion of the same app id share
// their name and sync id. That lets a test swap one for the other as two states of one playlist.
PlaylistChange deletion(const QString& app, const QString& form) {
    PlaylistChange c = edit(app, 0, form);
    c.kind = PlaylistChangeKind::deleted;
    return c;
}

// Tests start a question with startDetached, wait until a title or a count shows, press a button
// by its label and then read what the fake source recorded in answers or returned.
class PlaylistChangeDialogsTest : public PlaylistsFixture {
protected:
    void SetUp() override {
        PlaylistsFixture::SetUp();
        show();
    }
    // Searches again on every call and gives null when no open dialog has this name, so waits and
    // checks can call it before a dialog opens and after it closes.
    OverlayDialog* changeDialog() { return dialog(QStringLiteral("playlistChangeDialog")); }
    // Polling before the dialog exists is fine: texts() gives an empty list for null, which
    // contains no title.
    bool waitDialogWith(const QString& title) {
        return settle([&] { return texts(changeDialog()).contains(title); });
    }
    // Gives an empty string both when there is no dialog and when the dialog has no count label.
    // An empty result therefore says something about the count only after waitDialogWith has found
    // the dialog.
    QString more() {
        auto* d = changeDialog();
        auto* l = d ? d->findChild<QLabel*>(QStringLiteral("moreWaiting")) : nullptr;
        return l ? l->text() : QString();
    }
    // Returns void because ASSERT_NE needs that. The assertion leaves only this helper, so the
    // test is marked as failed but its body goes on after the call.
    void press(const QString& label) {
        QAbstractButton* b = button(changeDialog(), label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        b->click();
    }
};

TEST_F(PlaylistChangeDialogsTest, TheRunAsksEachWaitingChangeAndStopsWhenOneIsClosed) {
    changes.waiting = {edit("a", 1, "fa"), edit("b", 2, "fb"), deletion("c", "fc")};
    // An answered change leaves the waiting list, as the mirror does.
    changes.onAnswer = [this](const FakeChanges::Answer& a) {
        // The answer passed in refers to the last entry of answers, not to the waiting list, so it
        // stays valid while entries are removed here.
        changes.waiting.removeIf([&](const PlaylistChange& c) { return c.appId == a.appId; });
    };
    bool ended = false;
    // The lambda captures nothing and takes pointers as parameters. Parameters are copied into the
    // coroutine's frame, while captures would live in the temporary lambda object, which is gone
    // once this statement ends.
    startDetached([](QWidget* w, PlaylistChangeSource* s, bool* flag) -> QCoro::Task<> {
        co_await askPlaylistChangesDesk(w, s);
        *flag = true;
    }(window.get(), &changes, &ended));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List a\" was changed on another device")));
    // The count leaves out the change being shown: three waiting less "a" is 2, and after "a" is
    // answered two less "b" is 1.
    EXPECT_EQ(more(), QStringLiteral("2 more waiting"));
    press(QStringLiteral("Accept"));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List b\" was changed on another device")));
    EXPECT_EQ(more(), QStringLiteral("1 more waiting"));
    ASSERT_EQ(changes.answers.size(), 1);
    // The answer has to carry the fingerprint of the change that was on screen, "fa", and not that
    // of the next one.
    EXPECT_EQ(changes.answers[0].form, QStringLiteral("fa"));
    EXPECT_TRUE(changes.answers[0].accept);
    EXPECT_EQ(snack(), QStringLiteral("Accepted"));
    // Closed without a button: the third is never asked.
    changeDialog()->done();
    // The flag is set after the co_await, so this waits for the whole run to return and not just
    // for the dialog to close.
    ASSERT_TRUE(settle([&] { return ended; }));
    EXPECT_EQ(changeDialog(), nullptr);
    // Still one answer: closing "List b" records neither an accept nor a keep.
    EXPECT_EQ(changes.answers.size(), 1);
}

TEST_F(PlaylistChangeDialogsTest, TheRunShowsTheLastChangeWithoutACountAndSkipsAnsweredOnes) {
    // No onAnswer is set here, so "a" stays in the waiting list after its answer. The run must
    // still go on to "c" without asking "a" again.
    changes.waiting = {edit("a", 1, "fa"), edit("b", 2, "fb"), deletion("c", "fc")};
    startDetached(askPlaylistChangesDesk(window.get(), &changes));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List a\" was changed on another device")));
    // Meanwhile "b" was answered from its mark.
    changes.waiting.removeAt(1);
    press(QStringLiteral("Keep as it is"));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List c\" was deleted on another device")));
    // The dialog was found just above, so an empty result means that no count is shown, although
    // the list still holds the answered "a" next to "c".
    EXPECT_EQ(more(), QString());
    // A deletion has no checkbox; its keep answer never sets dontAsk.
    EXPECT_EQ(changeDialog()->findChild<QCheckBox*>(), nullptr);
    press(QStringLiteral("Keep"));
    ASSERT_TRUE(settle([&] { return changes.answers.size() == 2; }));
    EXPECT_FALSE(changes.answers[1].accept);
    EXPECT_FALSE(changes.answers[1].dontAsk);
    EXPECT_EQ(snack(), QStringLiteral("Kept. This playlist is now on this device only"));
}

TEST_F(PlaylistChangeDialogsTest, AnAnswerToAChangeThatMovedOnShowsTheNewChangeInstead) {
    changes.waiting = {edit("a", 3, "f1")};
    startDetached(askPlaylistChangeForDesk(window.get(), &changes, QStringLiteral("a")));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List a\" was changed on another device")));
    // While the edit is shown, another device deletes the playlist.
    changes.waiting = {deletion("a", "f2")};
    // The lists are plain fields, so replacing one tells nobody; the notifier has to be fired by
    // hand.
    changes.notify();
    press(QStringLiteral("Accept"));
    // Nothing is applied: the deletion is asked now.
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List a\" was deleted on another device")));
    EXPECT_TRUE(changes.answers.isEmpty());
    press(QStringLiteral("Keep"));
    ASSERT_TRUE(settle([&] { return changes.answers.size() == 1; }));
    // The keep answer belongs to the deletion, so it carries "f2" and not the "f1" of the edit the
    // question began with.
    EXPECT_EQ(changes.answers[0].form, QStringLiteral("f2"));
    EXPECT_FALSE(changes.answers[0].accept);

    // The mirror itself refuses a stale fingerprint and rebuilds the question: shown next.
    changes.answers.clear();
    changes.waiting = {edit("b", 1, "g1")};
    // Answering "g1" swaps in a newer edit, as a refusal would. Answering "g2" leaves the list
    // alone, so no further question follows.
    changes.onAnswer = [this](const FakeChanges::Answer& a) {
        if (a.form == QStringLiteral("g1")) changes.waiting = {edit("b", 4, "g2")};
    };
    startDetached(askPlaylistChangeForDesk(window.get(), &changes, QStringLiteral("b")));
    // Waits for the song count and not the title, because both versions of "b" have the same title
    // and only the count tells them apart.
    ASSERT_TRUE(waitDialogWith(QStringLiteral("1 song added")));
    press(QStringLiteral("Accept"));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("4 songs added")));
    press(QStringLiteral("Accept"));
    // The fake records each answer before onAnswer runs, so the refused "g1" is entry 0 and the
    // accepted "g2" is entry 1.
    ASSERT_TRUE(settle([&] { return changes.answers.size() == 2; }));
    EXPECT_EQ(changes.answers[1].form, QStringLiteral("g2"));
}

TEST_F(PlaylistChangeDialogsTest, TheMarkOpensThePendingChangeFirstAndASetAsideOneTicked) {
    changes.waiting = {edit("a", 1, "fa")};
    // "a" is in both lists with different counts, 1 pending and 2 set aside, so the text of the
    // dialog shows which list was used. "d" is only set aside.
    changes.setAside = {edit("a", 2, "fd"), edit("d", 1, "fx")};
    PlaylistPendingMark mark(&changes, QStringLiteral("a"), 13, true, window.get());
    EXPECT_EQ(mark.text(), QStringLiteral("Waiting for review · Review"));
    EXPECT_EQ(PlaylistPendingMark::labelFor(changes, QStringLiteral("d")), QStringLiteral("Differs"));
    // An id found in neither list gives an empty label.
    EXPECT_EQ(PlaylistPendingMark::labelFor(changes, QStringLiteral("z")), QString());
    startDetached(askPlaylistChangeForDesk(window.get(), &changes, QStringLiteral("a")));
    // "1 song added" is the pending "fa"; the set-aside "fd" would read 2 songs.
    ASSERT_TRUE(waitDialogWith(QStringLiteral("1 song added")));
    EXPECT_FALSE(changeDialog()->findChild<QCheckBox*>()->isChecked());
    changeDialog()->done();
    // The old dialog must be gone before the next question starts, or changeDialog() could still
    // find it.
    ASSERT_TRUE(settle([&] { return changeDialog() == nullptr; }));

    // A set-aside change starts ticked; unticking and keeping makes it wait again.
    startDetached(askPlaylistChangeForDesk(window.get(), &changes, QStringLiteral("d")));
    ASSERT_TRUE(waitDialogWith(QStringLiteral("\"List d\" was changed on another device")));
    QCheckBox* box = changeDialog()->findChild<QCheckBox*>();
    EXPECT_TRUE(box->isChecked());
    // The box was just seen ticked, so one click unticks it, and the answer must then arrive with
    // dontAsk false.
    box->click();
    press(QStringLiteral("Keep as it is"));
    ASSERT_TRUE(settle([&] { return changes.answers.size() == 1; }));
    EXPECT_FALSE(changes.answers[0].dontAsk);
    EXPECT_EQ(changes.answers[0].form, QStringLiteral("fx"));
    EXPECT_EQ(snack(), QStringLiteral("Kept as it is"));
}

TEST_F(PlaylistChangeDialogsTest, ReturnToSyncOffersMatchOnlyWhileTheSyncedCopyExists) {
    startDetached(askReturnToSyncDesk(window.get(), &changes, QStringLiteral("a"), QStringLiteral("Mix")));
    OverlayDialog* d = nullptr;
    // The condition also stores the dialog in d, so the pointer used below is the one that ended
    // the wait.
    ASSERT_TRUE(settle([&] { return (d = dialog(QStringLiteral("returnToSyncDialog"))) != nullptr; }));
    EXPECT_TRUE(texts(d).contains(QStringLiteral("Sync \"Mix\" again?")));
    ASSERT_NE(button(d, QStringLiteral("Match the other devices")), nullptr);
    button(d, QStringLiteral("Match the other devices"))->click();
    ASSERT_TRUE(settle([&] { return changes.returned.size() == 1; }));
    // The second value of each recorded pair is the match argument: true for matching the other
    // devices, false for sending this device's content.
    EXPECT_TRUE(changes.returned[0].second);
    EXPECT_EQ(snack(), QStringLiteral("Syncing again"));

    // The fake ignores the playlist id when asked whether the remote copy is gone, so this one
    // flag takes the match button away from the next dialog.
    changes.gone = true;
    startDetached(askReturnToSyncDesk(window.get(), &changes, QStringLiteral("a"), QStringLiteral("Mix")));
    ASSERT_TRUE(settle([&] { return (d = dialog(QStringLiteral("returnToSyncDialog"))) != nullptr; }));
    EXPECT_EQ(button(d, QStringLiteral("Match the other devices")), nullptr);
    button(d, QStringLiteral("Send the content of this device"))->click();
    ASSERT_TRUE(settle([&] { return changes.returned.size() == 2; }));
    EXPECT_FALSE(changes.returned[1].second);
}

}  // namespace
}  // namespace orlun::test
