/*
 * SetUp takes the running service from the desk, puts the navigation on the sync section and pairs
 * two devices. Tests then write songs and playlists straight into the store, and open() reloads
 * the media library from the songs list before it builds the page. Edits go through page methods
 * or taps on rows, while run() drives the page's coroutines, which may stop at a question. A song
 * added or removed after open() reaches the library only with another reload.
 */
#pragma once
// A started sync service with a few songs whose files are here, playlists, a paired phone
// and a paired computer, a media library listing the songs, and a navigation to go back
// through; the selection page opens on the window.

#include <QAbstractButton>
#include <QLabel>

#include "core/path_key.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync_ui_fixture.h"
#include "ui/sync/sync_selection_page.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_snack.h"

namespace orlun::test {

inline const QString kPhone = QStringLiteral("phone-1");
inline const QString kComputer = QStringLiteral("computer-1");

class SyncSelectionFixture : public SyncUiFixture {
protected:
    void SetUp() override {
        SyncUiFixture::SetUp();
        base = desk().base.get();
        nav = new DeskNav([](const QList<Track>&, int, const DeskPlayOptions&) {}, window.get());
        new DeskNavScope(window.get(), nav);
        // This is the place that a finished save goes back to; tests compare nav->place() with it.
        nav->go(DeskPlace(DeskSection::sync));
        pair(kPhone, QStringLiteral("mobile"), QStringLiteral("Pixel"));
        pair(kComputer, QStringLiteral("base"), QStringLiteral("Studio"));
        // The source reads songs anew at each reload, so a test changes the library by editing
        // that list and reloading media.
        media.setTrackSource([this]() -> QCoro::Task<TrackMaps> {
            TrackMaps maps;
            for (const Track& t : songs) {
                maps.push_back(shareTrackMap(Json{{"id", t.id},
                                                  {"path", t.path.toStdString()},
                                                  {"title", t.title.toStdString()},
                                                  {"artist", t.artist.toStdString()},
                                                  {"album", t.album.toStdString()}}));
            }
            co_return maps;
        });
    }
    void TearDown() override {
        // A QPointer turns null if something else deleted the page first. The page was built on
        // *base, so it goes before the base fixture is torn down.
        if (page) delete page;
        SyncUiFixture::TearDown();
    }

    void pair(const QString& id, const QString& role, const QString& name) {
        Peer p;
        p.deviceId = id;
        // The service's own certificate stands in for the peer's, which spares the fixture a
        // second identity.
        p.cert = base->stack().identity().cert();
        p.role = role;
        p.platform = QStringLiteral("android");
        p.pairedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        p.pairedName = name;
        p.scanned = p.theyScanned = true;
        base->stack().node().book().save(p);
    }
    SyncStore& store() { return base->stack().store(); }

    // A song of `album` by `artist` in `folder`, with its file here (`here`); answers its id.
    QString song(const QString& album, const QString& artist, const QString& folder, qint64 size = 1'048'576,
                 bool here = true) {
        // Hashes, title, path and library id all come from this number: with three songs listed
        // the next is a4, f4, "Song 4" and song4.mp3. Once songs have been removed from the list,
        // a later call can repeat a number already used.
        const int n = int(songs.size()) + 1;
        sync::TrackInfo info;
        info.audioHash = QStringLiteral("a%1").arg(n);
        info.fileHash = QStringLiteral("f%1").arg(n);
        info.size = size;
        info.format = QStringLiteral("mp3");
        info.title = QStringLiteral("Song %1").arg(n);
        info.artist = artist;
        info.album = album;
        const QString id = store().songs().addTrack(info);
        const QString path = folder + QStringLiteral("/song%1.mp3").arg(n);
        // Without this registration the store knows the track but has no file for it here.
        if (here) base->stack().files().registerOwned(id, path, info.fileHash, size);
        // The library song carries only its path and number, so this entry, under the same
        // pathKey, ties it to the store's id. It is set by hand because no indexing runs.
        base->library().indexer().pathIndex[pathKey(path)] = id;
        Track t;
        t.id = n;
        t.path = path;
        t.title = *info.title;
        t.artist = artist;
        t.album = album;
        songs.append(t);
        return id;
    }
    QString playlist(const QString& name, const QStringList& ids) {
        const QString id = store().lists().createPlaylist(name);
        std::optional<QString> after;
        // Each inserted row becomes the anchor of the next one, which keeps the order of the given
        // ids; the first has no anchor.
        for (const QString& track : ids) after = store().lists().insertRow(id, track, after);
        return id;
    }
    void selectionMoved() { base->selections().selectionChanged(); }

    SyncSelectionPage* open(const QString& device, int width = 1000) {
        // The reload is awaited first, so the page is built on a library that already holds the
        // songs.
        orlun::test::waitFor(media.reload());
        selectionMoved();
        nav->go(DeskPlace(DeskSection::syncPick, device));
        page = new SyncSelectionPage(*base, &media, device, window.get());
        page->resize(width, 700);
        // The window has to be shown as well: isVisible() is false below a hidden parent, and
        // shown() and button() would find nothing.
        show();
        page->show();
        page->rebuildNow();
        settle();
        return page;
    }
    // The buttons of the page and of its dialogs, by label.
    static QAbstractButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QAbstractButton*>()) {
            if (b->text() == text && b->isVisible()) return b;
        }
        return nullptr;
    }
    template <typename T>
    QList<T*> shown(const QString& name) const {
        QList<T*> out;
        for (T* w : page->findChildren<T*>(name)) {
            if (w->isVisible()) out.append(w);
        }
        return out;
    }
    // Runs a page action to its end, answering the question it shows with `answer` (no
    // question expected when empty).
    bool run(QCoro::Task<> task, const QString& answer = {}) {
        bool done = false;
        // The lambda captures nothing and takes the task and flag as parameters. Parameters live
        // in the coroutine's frame, while captures would die with the temporary lambda at the end
        // of this statement.
        startDetached([](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), &done));
        settle();
        if (!answer.isEmpty()) {
            auto* d = openDialog<OverlayDialog>(window.get());
            if (!d) return false;
            // The texts are taken before the click, which may close the dialog.
            lastDialog.clear();
            for (auto* l : d->findChildren<QLabel*>()) lastDialog.append(l->text());
            auto* b = button(d, answer);
            if (!b) return false;
            b->click();
        }
        // A question that nobody answers keeps done false, so an unexpected dialog shows up as a
        // failed run.
        const bool ok = spinUntil([&] { return done; });
        settle();
        return ok;
    }
    QString snack() const { return DeskSnack::current() ? DeskSnack::current()->text() : QString(); }

    SyncBase* base = nullptr;
    DeskNav* nav = nullptr;
    MediaLibrary media;
    QList<Track> songs;
    QPointer<SyncSelectionPage> page;
    QStringList lastDialog;  // the texts of the last question answered by run()
};

}  // namespace orlun::test
