// The tag edit flow over real files: the dialog's answer, the question before formats whose
// sync identity changes, the write through the native tag library, the report, and an edit
// of the song that is playing.

#include <gtest/gtest.h>

#include <QApplication>
#include <unistd.h>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "playback/fake_audio_engine.h"
#include "core/clock.h"
#include "library/track.h"
#include "playback/player.h"
#include "settings/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/desk_button.h"
#include "widgets/desk_theme.h"
#include "widgets/overlay_layer.h"
#include "support/wait_for.h"
#include "tags/file_replace.h"
#include "tags/file_tag_writer.h"
#include "tags/native_tag_library.h"
#include "tags/tag_write_sync.h"
#include "ui/library/tag_edit_dialog.h"
#include "ui/library/tag_edit_failed_dialog.h"
#include "ui/library/tag_edit_flow.h"
#include "ui/library/tag_edit_identity_dialog.h"

namespace orlun {
namespace {

// Runs the whole tag edit flow on copies of real audio files in a temporary folder. start()
// launches the flow without waiting for it; the test then plays the user, fetching each dialog
// with waitForOverlay(), filling it in and clicking. Once `done` turns true, the files are read
// again and compared with the messages collected in `snacks`. The hooks and the file writer are
// global, so SetUp() installs them for each test and TearDown() takes them away.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the file again, so it shows what was really written. A missing field, a field that is not
// text and an unreadable tag can all end as an empty string, so compare only with text that is not
// empty.
QString textOf(const QString& path, TagField field) {
    const TagValues v = readTagValuesSync(path, false);
    const TagValue* a = v.find(field);
    return a && std::holds_alternative<QString>(*a) ? std::get<QString>(*a) : QString();
}

// Runs the event loop for up to five seconds until an open overlay of type T appears, and returns
// null if none does, so callers have to check before use. Overlays that are present but no longer
// open are skipped. If several match, the last in the list is returned.
template <typename T>
T* waitForOverlay(QWidget* window) {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : OverlayLayer::of(window).entries()) {
                if (auto* t = qobject_cast<T*>(w); t && t->isOpen()) found = t;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

class TagEditFlow : public ::testing::Test {
protected:
    void SetUp() override {
        native::NativeTagLibrary::setSharedPath(QStringLiteral(ORLUN_TAGS_LIBRARY));
        FileTagWriter::install(std::make_shared<FileTagWriter>(replaceKeepingAttributes));
        setEnglish(true);
        ASSERT_TRUE(dir.isValid());
        window.resize(1000, 800);
        new DeskTheme(&window, false);
        // The scope is given a pointer to `services`, so a player that a test puts there later is
        // visible to the flow.
        new AppScope(&window, &services);
        window.show();
        tagEditHooks() = {};
        tagEditHooks().snack = [this](QWidget*, const QString& text) { snacks << text; };
    }
    // The snack hook points to this fixture and would dangle if it were left in the global hooks.
    void TearDown() override {
        tagEditHooks() = {};
        FileTagWriter::install(nullptr);
    }

    Track song(const char* fixture, const QString& name, qint64 id) {
        const QString path = dir.filePath(name);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a Track. A failed copy is reported and the test goes on.
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QLatin1String(fixture),
                                path));
        // QFile::copy takes over the permissions of the source, which may be read-only, and the
        // flow has to write to the copy.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Track t;
        t.id = id;
        t.path = path;
        t.title = name;
        return t;
    }

    // Starts the flow; `done` turns true when it ends.
    void start(QList<Track> tracks) {
        // The lambda captures nothing and gets all it needs as parameters. A coroutine keeps
        // copies of its parameters, but captures would die with the temporary lambda at the end of
        // this statement, while the flow is still running. The task is not kept either; the flow
        // goes on by itself and reports through `d`.
        [](QWidget* w, QList<Track> t, bool* d) -> QCoro::Task<> {
            auto flow = openTagEditor(w, std::move(t));
            co_await std::move(flow);
            *d = true;
        }(&window, std::move(tracks), &done);
    }

    QTemporaryDir dir;
    QWidget window;
    AppServices services;
    QStringList snacks;
    bool done = false;
};

TEST_F(TagEditFlow, ChangeTheOthersOnlyWritesOnlyTheFlacFiles) {
    const Track a = song("tone.flac", QStringLiteral("a.flac"), 1);
    const Track b = song("tone.flac", QStringLiteral("b.flac"), 2);
    const Track w = song("tone.wav", QStringLiteral("c.wav"), 3);
    const QByteArray wavBefore = bytesOf(w.path);
    // With sync started and paired devices present, the question shows its sync explanation, the
    // one for `true`.
    tagEditHooks().syncStarted = [] { return true; };
    tagEditHooks().hasPeers = [] { return true; };

    start({a, b, w});
    auto* dialog = waitForOverlay<TagEditDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->batch());
    EXPECT_EQ(dialog->field(TagField::title), nullptr);
    EXPECT_FALSE(dialog->saveEnabled());
    dialog->field(TagField::artist)->setText(QStringLiteral("New Artist"));
    EXPECT_EQ(dialog->summary(), QStringLiteral("Change artist of 3 songs"));
    dialog->save();

    auto* ask = waitForOverlay<TagEditIdentityDialog>(&window);
    ASSERT_NE(ask, nullptr);
    // Only c.wav is of a kind that needs the question; the two FLAC files are not counted.
    EXPECT_EQ(ask->texts().at(1), QStringLiteral("1 song is WAV, OGG or Opus"));
    EXPECT_EQ(ask->texts().at(2), TagEditIdentityDialog::explanation(true));
    ASSERT_EQ(ask->buttons().size(), 3);
    // The order of the buttons matters to these tests: 0 cancels and, when there are three, 1
    // leaves out the songs asked about.
    QTest::mouseClick(ask->buttons().at(1), Qt::LeftButton);  // Change the others only

    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 10000));
    EXPECT_EQ(textOf(a.path, TagField::artist), QStringLiteral("New Artist"));
    EXPECT_EQ(textOf(b.path, TagField::artist), QStringLiteral("New Artist"));
    // Comparing all bytes shows that the WAV file was not rewritten at all, which comparing tags
    // could not.
    EXPECT_EQ(bytesOf(w.path), wavBefore);
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Updated info for 2 songs")});
}

TEST_F(TagEditFlow, TheQuestionOffersWhatTheSelectionAllows) {
    // A third button appears only if other songs remain: 1 of 3 leaves two, but 2 of 2 leaves
    // none. The third line of text goes with the total, so one song shows two texts and several
    // show three.
    struct Case {
        int odd, total;
        bool peers;
        int buttons, texts;
    } cases[] = {{1, 1, false, 2, 2}, {2, 2, false, 2, 3}, {1, 3, true, 3, 3}};
    for (const Case& c : cases) {
        auto* ask = new TagEditIdentityDialog(&window, c.odd, c.peers, c.total);
        EXPECT_EQ(ask->buttons().size(), c.buttons) << c.odd << "/" << c.total;
        EXPECT_EQ(ask->texts().size(), c.texts) << c.odd << "/" << c.total;
        delete ask;
    }
}

TEST_F(TagEditFlow, OnlyWavCancelledWritesNothing) {
    const Track w = song("tone.wav", QStringLiteral("c.wav"), 3);
    const QByteArray before = bytesOf(w.path);
    start({w});
    auto* dialog = waitForOverlay<TagEditDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    dialog->field(TagField::title)->setText(QStringLiteral("T"));
    dialog->save();
    auto* ask = waitForOverlay<TagEditIdentityDialog>(&window);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->buttons().size(), 2);
    QTest::mouseClick(ask->buttons().at(0), Qt::LeftButton);  // Cancel
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 5000));
    // The WAV file is the whole selection, so cancelling leaves nothing to write, and no message
    // follows.
    EXPECT_EQ(bytesOf(w.path), before);
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(TagEditFlow, RefusesPlaceholdersAndUnreadableSongs) {
    Track missing;
    missing.path = QStringLiteral("orlun-missing:abc");
    start({missing});
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 5000));
    // Has to be reset before the second start, or the next wait would return at once on the first
    // flow's result.
    done = false;
    // WAV content under an .aiff name, which makes reading the tags fail before a form can open.
    const Track aiff = song("tone.wav", QStringLiteral("x.aiff"), 9);
    start({aiff});
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 5000));
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Songs that are not on this PC cannot be edited"),
                                   QStringLiteral("Could not read the song info")}));
    // Both flows have to end with a message alone, so no edit form may be among the overlays.
    for (QWidget* w : OverlayLayer::of(&window).entries()) {
        EXPECT_EQ(qobject_cast<TagEditDialog*>(w), nullptr);
    }
}

TEST_F(TagEditFlow, AFailedSongIsReportedAndTheOthersStayWritten) {
    const Track a = song("tone.flac", QStringLiteral("a.flac"), 1);
    const Track b = song("tone.flac", QStringLiteral("b.flac"), 2);
    start({a, b});
    auto* dialog = waitForOverlay<TagEditDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    dialog->field(TagField::album)->setText(QStringLiteral("Alb"));
    ASSERT_TRUE(QFile::remove(b.path));  // gone between the read and the write
    dialog->save();
    auto* report = waitForOverlay<TagEditFailedDialog>(&window);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->result().failures.size(), 1u);
    EXPECT_EQ(report->result().failures.front().first.path, b.path);
    EXPECT_EQ(report->result().failures.front().second, TagWriteFailure::notFound);
    // The failure of b does not undo a: each song is written on its own and listed under either
    // `written` or `failures`.
    EXPECT_EQ(report->result().written.size(), 1);
    EXPECT_EQ(textOf(a.path, TagField::album), QStringLiteral("Alb"));
    EXPECT_EQ(failureText(TagWriteFailure::notFound), QStringLiteral("The file was not found"));
    EXPECT_EQ(TagEditFailedDialog::title(1), QStringLiteral("1 song could not be changed"));
    EXPECT_EQ(TagEditFailedDialog::writtenLine(2), QStringLiteral("The other 2 songs were changed"));
    // The flow waits for the report to be closed, so `done` cannot turn true before this.
    report->done();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 5000));
}

TEST_F(TagEditFlow, TheSyncRecordIsShownAndWrittenAfterRunningTransfers) {
    const Track a = song("tone.flac", QStringLiteral("a.flac"), 1);
    auto& h = tagEditHooks();
    h.syncStarted = [] { return true; };
    h.recordTagsOf = [](const Track&) {
        return std::optional<RecordTags>(
            RecordTags{{TagField::genre}, TagValues{{TagField::title, QStringLiteral("Rec")}}});
    };
    // The record's values that the edit leaves alone and the file disagrees with.
    h.recordFixesOf = [](const TagValues& read, const RecordTags& record, const TagValues& change) {
        TagValues fix;
        for (const auto& [field, value] : record.values) {
            // Here the change holds only the composer, and the file's title is not "Rec". The
            // title is thus neither edited nor equal and goes into the fix, which is why saving a
            // composer also writes the title.
            if (!change.contains(field) && !tagValuesEqual(read.find(field), &value)) {
                fix.set(field, value);
            }
        }
        return fix;
    };
    QList<Track> waited;
    h.isTransferring = [](const Track&) { return true; };
    // Notes the songs it was asked to wait for and returns at once, as if the transfers had just
    // ended. `waited` is held by reference and has to outlive the flow.
    h.waitTransfersIdle = [&waited](QList<Track> tracks) -> QCoro::Task<> {
        waited = tracks;
        co_return;
    };

    start({a});
    auto* dialog = waitForOverlay<TagEditDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    // The form shows the record's title, not the one in the file, so the user edits what sync
    // holds as current.
    EXPECT_EQ(dialog->field(TagField::title)->text(), QStringLiteral("Rec"));
    dialog->field(TagField::composer)->setText(QStringLiteral("C"));
    dialog->save();
    ASSERT_TRUE(QTest::qWaitFor([this] { return done; }, 10000));
    ASSERT_EQ(waited.size(), 1);
    EXPECT_EQ(waited.first().path, a.path);
    EXPECT_EQ(textOf(a.path, TagField::title), QStringLiteral("Rec"));
    EXPECT_EQ(textOf(a.path, TagField::composer), QStringLiteral("C"));
    // The first message comes before the wait for the transfers, the second after the write.
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Some songs are being synced. Saving once they finish"),
                                   QStringLiteral("Song info updated")}));
}

TEST_F(TagEditFlow, EditingThePlayingSongLetsGoOfItAndPlaysOn) {
    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    Player player(engine, clock);
    // The player's own waits run on the manual clock: each turn lets them go on.
    auto settle = [&clock](auto task) {
        auto finished = std::make_shared<bool>(false);
        [](decltype(task) t, std::shared_ptr<bool> f) -> QCoro::Task<> {
            co_await std::move(t);
            *f = true;
        }(std::move(task), finished);
        return QTest::qWaitFor([&clock, finished] {
            clock.advance(0);
            return *finished;
        }, 5000);
    };
    ASSERT_TRUE(settle(player.setup(EqSettings::flat())));
    // Must be set before the flow starts, as the flow finds the playing song through it.
    services.player = &player;
    const Track a = song("tone.flac", QStringLiteral("a.flac"), 1);
    ASSERT_TRUE(settle(player.playList({std::make_shared<Track>(a)}, 0)));
    ASSERT_TRUE(engine.playing);
    // Drops the calls made by setup and the first play, so that index 0 below is the first call
    // caused by the edit.
    engine.calls.clear();

    start({a});
    auto* dialog = waitForOverlay<TagEditDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->batch());
    dialog->field(TagField::artist)->setText(QStringLiteral("Live"));
    dialog->save();
    // Saving makes the player stop and start again, and its waits depend on the manual clock, so
    // the clock has to be turned here as well while waiting for `done`.
    ASSERT_TRUE(QTest::qWaitFor([this, &clock] {
        clock.advance(0);
        return done;
    }, 10000));

    EXPECT_EQ(textOf(a.path, TagField::artist), QStringLiteral("Live"));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Song info updated")});
    // Only the first three calls are fixed; starting the song again may add more after them.
    ASSERT_GE(engine.calls.size(), 3);
    EXPECT_EQ(engine.calls.at(0), QStringLiteral("stop"));
    // The file is held after the stop and before the release, so the player keeps off it while it
    // is being replaced.
    EXPECT_EQ(engine.calls.at(1), QStringLiteral("holdFiles ") + a.path);
    EXPECT_EQ(engine.calls.at(2), QStringLiteral("releaseFiles ") + a.path);
    EXPECT_TRUE(engine.playing);
    EXPECT_TRUE(engine.held.isEmpty());
    // The player is local to this test and goes away before the fixture does, so `services` must
    // not keep pointing to it.
    services.player = nullptr;
}

}  // namespace
}  // namespace orlun
