/*
 * Builds the surroundings the playlist tests share and gives them ways to drive the dialogs. SetUp
 * loads a PlaylistStore that looks songs up in the library, then hands the store and the fake
 * change source to PlaylistActions by plain pointer, so both must outlive the actions. Tests steer
 * the fake through its public lists and flags and read back what the code under test recorded
 * there. Dialogs are found by searching the window's children, and settle waits until a condition
 * on them holds.
 */
#pragma once
// The library screens' window and scopes with a playlist store over a temporary folder, the
// playlist actions (their file picker answers what a test sets) and a fake source of sync
// changes; helpers to find and answer dialogs.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include "core/errors.h"

#include "../library/library_fixture.h"
#include "core/observable.h"
#include "widgets/desk_snack.h"
#include "widgets/overlay_dialog.h"
#include "ui/playlists/playlist_actions.h"
#include "ui/playlists/playlist_change_source.h"
#include "support/wait_until.h"

namespace orlun::test {

// Conditions may run before a dialog exists, so they have to cope with null, as the button and
// texts helpers do.
inline bool settle(const std::function<bool()>& done) {
    return test::waitUntil(done);
}

// An observable a test can fire.
class Notifier : public Observable {
public:
    using Observable::notifyChanged;
};

// Sync changes kept in lists; `onAnswer` lets a test play the mirror's part.
class FakeChanges : public PlaylistChangeSource {
public:
    // The field order matters: answer() fills this by position, and the two neighbouring bools
    // could be swapped without a compile error.
    struct Answer {
        QString appId;
        bool accept;
        bool dontAsk;
        QString form;
    };
    Observable* notifier() const override { return _notifier.get(); }
    // Returned by value, so a caller's list stays as it was when a test replaces waiting in the
    // meantime.
    QList<PlaylistChange> pending() const override { return waiting; }
    QList<PlaylistChange> differs() const override { return setAside; }
    // Records first, then lets the test change the lists, and notifies last, so that observers
    // reading pending() see the new state. onAnswer gets a reference into answers, so it must not
    // alter that list while it still uses the argument.
    void answer(const QString& appId, bool accept, bool dontAsk, const QString& form) override {
        answers.append({appId, accept, dontAsk, form});
        if (onAnswer) onAnswer(answers.last());
        _notifier->notifyChanged();
    }
    bool autoApplyAll() const override { return all; }
    bool autoApplyFor(const QString& appId) const override { return one.contains(appId); }
    // Changes only the per-playlist set. The flag for all playlists stays untouched and the
    // notifier does not fire.
    void setAutoApplyFor(const QString& appId, bool on) override {
        if (on) one.insert(appId);
        else one.remove(appId);
    }
    bool remoteGone(const QString&) const override { return gone; }
    // Just records the call: no list changes and nobody is notified.
    void returnToSync(const QString& appId, bool match) override { returned.append({appId, match}); }
    void notify() { _notifier->notifyChanged(); }

    QList<PlaylistChange> waiting;
    QList<PlaylistChange> setAside;
    QList<Answer> answers;
    std::function<void(const Answer&)> onAnswer;
    bool all = false;
    QSet<QString> one;
    bool gone = false;
    QList<std::pair<QString, bool>> returned;

private:
    // Created together with the fake, so notifier() has an object to return from the start.
    std::unique_ptr<Notifier> _notifier = std::make_unique<Notifier>();
};

class PlaylistsFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
        PlaylistLibrary lib;
        // The lambdas hold the raw library pointer and ask it on each call, so songs loaded after
        // SetUp are found too. The library object itself must not be replaced while the store is
        // in use.
        MediaLibrary* media = library.get();
        lib.byPath = [media](const QString& path) { return media->byPath(path); };
        lib.tracks = [media] { return media->allTracks(); };
        playlists = std::make_unique<PlaylistStore>(std::move(lib));
        // Waits for the load to finish, so a test starts with a store that is ready.
        orlun::test::waitFor(playlists->load(temp.path()));
        services.playlists = playlists.get();
        PlaylistActions::Options o;
        o.playlists = playlists.get();
        o.prefs = &store;
        o.desktopPrefs = prefs;
        // A function, so the folder is worked out when it is needed. It lies under the temporary
        // folder, which keeps exports away from the user's files.
        o.exportDir = [this] { return musicDir() + QStringLiteral("/Playlists"); };
        // The co_return makes this a coroutine, so the exception does not leave the call itself
        // but reaches whoever awaits the task. Both fields are read at the time of the call, so a
        // test can set them after SetUp.
        o.pickFile = [this]() -> QCoro::Task<std::optional<PickedPlaylistFile>> {
            if (pickFails) throw PlatformError(QStringLiteral("read"), QStringLiteral("unreadable"));
            co_return picked;
        };
        o.changes = &changes;
        actions = std::make_unique<PlaylistActions>(std::move(o));
    }
    void TearDown() override {
        LibraryFixture::TearDown();
        // The actions go before the store because they were given a plain pointer to it.
        actions.reset();
        playlists.reset();
    }

    QString musicDir() const { return temp.path() + QStringLiteral("/Music"); }
    // A library song whose file lies in the music folder.
    Track musicSong(qint64 id, QString title, qint64 albumId = 0, int seconds = 180) {
        Track t = song(id, std::move(title));
        t.path = musicDir() + QStringLiteral("/%1.mp3").arg(id);
        t.albumId = albumId;
        t.duration = std::chrono::seconds(seconds);
        return t;
    }
    void loadLibrary(QList<Track> songs) {
        // The songs are set before the reload, and the reload is waited for, so the library can be
        // read right after this call.
        librarySongs = std::move(songs);
        orlun::test::waitFor(library->reload());
    }
    QString snack() const {
        DeskSnack* s = DeskSnack::current();
        return s ? s->text() : QString();
    }
    OverlayDialog* dialog(const QString& name = {}) const {
        for (OverlayDialog* d : window->findChildren<OverlayDialog*>()) {
            // Closed dialogs can still be children of the window, so they are skipped. An empty
            // name accepts the first open dialog whatever it is called.
            if (d->isOpen() && (name.isEmpty() || d->objectName() == name)) return d;
        }
        return nullptr;
    }
    static QAbstractButton* button(QWidget* dialog, const QString& text) {
        if (!dialog) return nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            // The text must match exactly, so "Keep" does not find "Keep as it is".
            if (b->text() == text) return b;
        }
        return nullptr;
    }
    static QStringList texts(QWidget* w) {
        QStringList out;
        if (!w) return out;
        // Reads labels only; the text of buttons and checkboxes is not in the list.
        for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
        return out;
    }
    // Types into the open name dialog and confirms with Enter.
    bool answerName(const QString& text) {
        if (!settle([&] { return window->findChild<QLineEdit*>(QStringLiteral("nameField")) != nullptr; })) return false;
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("nameField"));
        // Selects what the field already holds, so that typing replaces it instead of adding to
        // it.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // True only once the field is gone, so a dialog that stays open after Enter gives false.
        return settle([&] { return window->findChild<QLineEdit*>(QStringLiteral("nameField")) == nullptr; });
    }

    QTemporaryDir temp;
    std::unique_ptr<PlaylistStore> playlists;
    // Declared before the actions, which keep a pointer to it: members are destroyed in reverse
    // order, so it outlives them.
    FakeChanges changes;
    std::unique_ptr<PlaylistActions> actions;
    std::optional<PickedPlaylistFile> picked;
    // Checked before picked, so a set failure wins even when a file is set too.
    bool pickFails = false;
};

}  // namespace orlun::test
