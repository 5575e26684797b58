// Two desktops end to end, in one process: each is the whole program (the host's window and
// channels with the App's composition root) over its own folders, preferences and data
// folder, syncing with real TLS on loopback. They pair by an invitation, a song added to one
// side's music folder moves to the other in a round and is placed in its receive folder,
// where the library lists it with its tags and play count and the player plays it; a
// playlist made on one side appears on the other.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

#include "app_start.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "host_channels.h"
#include "library/library_keys.h"
#include "library/media_library.h"
#include "main_window.h"
#include "playback/player.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "settings/settings_keys.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/sync_node.h"
#include "sync/node/sync_pairing.h"
#include "sync/store/sync_store.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "ui/sync/pairing_notices.h"
#include "ui/sync/paste_invite_dialog.h"
#include "ui/sync/pc_pair_buttons.h"
#include "ui/sync/peer_card.h"
#include "ui/sync/peer_list.h"
#include "ui/sync/qr_card.h"
#include "ui/sync/sync_view.h"
#include "widgets/desk_button.h"
#include "widgets/overlay_dialog.h"

namespace orlun {
namespace {

// Generous bounds: each wait ends as soon as its state is reached.
bool waitUntil(const std::function<bool()>& done, int ms = 60'000) { return test::waitUntil(done, ms); }

// One desktop: its own folders and preferences file, the host's window and channels, and
// the App started by its composition root.
struct Desktop {
    QTemporaryDir root;
    std::unique_ptr<FilePrefStore> prefs;
    ChannelHub hub;
    MainWindow* window = nullptr;
    AppStart* start = nullptr;
    bool prefs_welcomeDone = false;

    QString music() const { return root.filePath(QStringLiteral("Music")); }
    QString received() const { return root.filePath(QStringLiteral("Received")); }

    // `shell`: the welcome flow is done, so the window opens on the shell.
    explicit Desktop(bool shell = false) {
        QDir().mkpath(music());
        if (shell) prefs_welcomeDone = true;
        prefs = std::make_unique<FilePrefStore>(root.filePath(QStringLiteral("config/prefs.json")));
        prefs->setStringList(library_keys::kMusicDirs, {music()});
        prefs->setString(QString(settings_keys::receiveDir), received());
        if (prefs_welcomeDone) prefs->setBool(QString(settings_keys::welcomeDone), true);
        window = new MainWindow();
        window->setChannelHub(&hub);
        installHostChannels(hub, window);
        AppStart::Options options;
        options.prefs = prefs.get();
        options.dataDir = root.filePath(QStringLiteral("data"));
        options.sync.bind = QHostAddress::LocalHost;
        options.sync.port = 0;
        start = new AppStart(options);
        test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    }
    ~Desktop() {
        start->quit();
        if (start->sync()) test::waitFor(start->sync()->stop());
        delete window;
        delete start;
        QApplication::processEvents();
    }
    SyncBase& sync() const { return *start->sync(); }
    std::optional<Track> trackUnder(const QString& folder) const {
        for (const Track& t : start->library()->allTracks()) {
            if (t.path.startsWith(folder + QLatin1Char('/'))) return t;
        }
        return std::nullopt;
    }
};

// Runs the desktop's rounds with its peers until `done` holds: a few rounds, each waited for
// to its end (a round the timers started meanwhile is waited for, never raced).
bool roundsUntil(Desktop& desk, const std::function<bool()>& done) {
    for (int round = 0; round < 5 && !done(); ++round) {
        if (!waitUntil([&] { return !desk.sync().rounds().running(); })) return false;
        test::waitFor(desk.sync().rounds().syncBasesNow());
        for (const auto& [peer, error] : desk.sync().activity().peerErrors()) {
            ADD_FAILURE() << "round with " << peer.toStdString() << ": " << error.toStdString();
        }
        waitUntil(done, 10'000);
    }
    return done();
}

TEST(TwoDesktops, ASongAndAPlaylistMoveBetweenPairedDesktops) {
    // Desktops past their first run: the window shows the library.
    Desktop a(true);
    Desktop b(true);
    ASSERT_TRUE(waitUntil([&] { return a.start->syncReady() && b.start->syncReady(); }));
    ASSERT_TRUE(a.sync().stack().listening && b.sync().stack().listening);
    EXPECT_FALSE(a.sync().pairing().deviceName().isEmpty());
    const QString idA = a.sync().stack().identity().deviceId();
    const QString idB = b.sync().stack().identity().deviceId();

    // B reads A's invitation (on loopback: Avahi is not needed) and both keep each other's
    // files.
    const QString link = a.sync().pairing().nodePairing().invite({QStringLiteral("127.0.0.1")}).toUri();
    const Peer peer = test::waitFor(b.sync().pairing().pairWithInvite(link));
    ASSERT_EQ(peer.deviceId, idA);
    ASSERT_TRUE(waitUntil([&] { return a.sync().stack().node().book().byId(idB).has_value(); }));
    a.sync().pairing().chooseBaseFiles(idB, true);
    b.sync().pairing().chooseBaseFiles(idA, true);

    // A song is added to A's music folder: the folder watch finds it and sync indexes it.
    const QString song = a.music() + QStringLiteral("/Added Song.mp3");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/id3v23-ja.mp3"), song));
    QFile::setPermissions(song, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::optional<Track> added;
    ASSERT_TRUE(waitUntil([&] {
        added = a.start->library()->byPath(song);
        return added && a.sync().selections().syncIdOf(*added).has_value();
    }));
    ASSERT_FALSE(added->title.isEmpty());
    // A play of it on A (the play counter's own call) and a playlist with it.
    a.sync().bookkeeping().recordPlay(*added);
    ASSERT_EQ(a.sync().bookkeeping().playCountOf(*added), 1);
    const PlaylistPtr list = a.start->playlists()->create(QStringLiteral("Road Trip"), {*added});
    ASSERT_TRUE(list);

    // B runs its round with A until the song has arrived; rounds the timers start meanwhile
    // are waited for, never raced.
    const QString receiveDir = b.sync().stack().receiveDir;
    EXPECT_EQ(QDir::cleanPath(receiveDir), QDir::cleanPath(b.received()));
    std::optional<Track> arrived;
    const auto hasArrived = [&] {
        arrived = b.trackUnder(QDir::cleanPath(receiveDir));
        return arrived.has_value();
    };
    ASSERT_TRUE(roundsUntil(b, hasArrived));
    ASSERT_TRUE(arrived.has_value()) << "the song did not reach B's library";
    EXPECT_TRUE(QFileInfo::exists(arrived->path));
    EXPECT_EQ(arrived->title, added->title);
    EXPECT_EQ(arrived->artist, added->artist);
    // A's play reaches the received copy's count, and a play of the copy on B is counted
    // for the song on every device.
    ASSERT_TRUE(waitUntil([&] { return b.sync().bookkeeping().playCountOf(*arrived) == 1; }));
    b.sync().bookkeeping().recordPlay(*arrived);
    EXPECT_EQ(b.sync().bookkeeping().playCountOf(*arrived), 2);
    EXPECT_EQ(b.sync().stack().store().songs().playCount(*b.sync().selections().syncIdOf(*arrived)), 2);

    // It plays on B.
    Player* player = b.start->player();
    const TrackRef ref = std::make_shared<const Track>(*arrived);
    ASSERT_TRUE(test::waitFor(player->playList({ref}, 0)));
    ASSERT_TRUE(waitUntil([&] { return player->current() && player->current()->path == arrived->path; }));

    // The playlist made on A is on B, with the received song.
    PlaylistPtr mirrored;
    ASSERT_TRUE(roundsUntil(b, [&] {
        for (const PlaylistPtr& p : b.start->playlists()->playlists()) {
            if (p->name == QStringLiteral("Road Trip")) mirrored = p;
        }
        return mirrored != nullptr;
    }));
    const QList<Track> rows = b.start->playlists()->tracksOf(*mirrored);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().path, arrived->path);
    test::waitFor(player->pause());
}

// The sync screen of each desktop, opened from the side menu's place.
SyncView* openSyncScreen(Desktop& desk) {
    auto* shell = qobject_cast<DeskShell*>(desk.start->root()->home());
    if (!shell) return nullptr;
    shell->nav().go(DeskSection::sync);
    SyncView* view = nullptr;
    waitUntil([&] { return (view = desk.window->findChild<SyncView*>()) && !view->showsStarting(); });
    return view;
}

template <typename T>
T* openDialogIn(QWidget* window) {
    T* found = nullptr;
    for (T* d : window->findChildren<T*>()) {
        if (d->isOpen()) found = d;
    }
    return found;
}

TEST(TwoDesktops, PairThroughTheSyncScreensAndSeeTheFirstRound) {
    Desktop a(true);
    Desktop b(true);
    setEnglish(true);
    ASSERT_TRUE(waitUntil([&] { return a.start->syncReady() && b.start->syncReady(); }));
    const QString idA = a.sync().stack().identity().deviceId();
    const QString idB = b.sync().stack().identity().deviceId();
    SyncView* screenA = openSyncScreen(a);
    SyncView* screenB = openSyncScreen(b);
    ASSERT_NE(screenA, nullptr);
    ASSERT_NE(screenB, nullptr);
    // Opening the screen made A's invite.
    ASSERT_TRUE(waitUntil([&] { return a.sync().pairing().invite().has_value(); }));

    // B pastes A's invite link (copied there; on loopback here).
    QGuiApplication::clipboard()->setText(a.sync().pairing().nodePairing().invite({QStringLiteral("127.0.0.1")}, true).toUri());
    screenB->qrCard()->buttons()->pasteButton()->click();
    // First the question whether this is a computer to pair with.
    OverlayDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openDialogIn<OverlayDialog>(b.window)) != nullptr; }));
    question->done(true);
    PasteInviteDialog* paste = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (paste = openDialogIn<PasteInviteDialog>(b.window)) != nullptr; }));
    test::waitFor(paste->pair());

    // B shows the code A waits for; A shows the request with its code field.
    QLabel* shownCode = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shownCode = screenB->notices()->findChild<QLabel*>(QStringLiteral("readerCode"))) != nullptr; }));
    const QString code = shownCode->text();
    EXPECT_EQ(code.size(), 6);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = screenA->notices()->codeField(idB)) != nullptr && field->isVisible(); }));
    field->setText(code);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(a.sync().stack().node().book().byId(idB).has_value());
    ASSERT_TRUE(waitUntil([&] {
        const QStringList titles = screenA->notices()->titles();
        return !titles.isEmpty() && titles.last().startsWith(QStringLiteral("New device paired: "));
    }));
    // B's code goes once A has it (B's code watch).
    ASSERT_TRUE(waitUntil([&] { return screenB->notices()->findChild<QLabel*>(QStringLiteral("readerCode")) == nullptr; }));

    // Both keep each other's songs, chosen on the cards.
    for (auto [screen, peerId] : {std::pair{screenA, idB}, std::pair{screenB, idA}}) {
        PeerCard* card = nullptr;
        ASSERT_TRUE(waitUntil([&, screen = screen, peerId = peerId] {
            return (card = screen->peerList()->card(peerId)) && card->findChild<DeskButton*>(QStringLiteral("keepBase"));
        }));
        card->findChild<DeskButton*>(QStringLiteral("keepBase"))->click();
    }

    // A round from B's "Sync now": both cards show the sync of today.
    PeerCard* cardB = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cardB = screenB->peerList()->card(idA);
        return cardB && cardB->facts().syncNowEnabled && !b.sync().rounds().running();
    }));
    cardB->findChild<DeskButton*>(QStringLiteral("syncNow"))->click();
    ASSERT_TRUE(waitUntil([&] { return screenB->peerList()->card(idA)->facts().lastSync.startsWith(QStringLiteral("Today ")); }));
    ASSERT_TRUE(waitUntil([&] { return screenA->peerList()->card(idB)->facts().lastSync.startsWith(QStringLiteral("Today ")); }));
    EXPECT_TRUE(b.sync().activity().peerErrors().empty());
}

}  // namespace
}  // namespace orlun
