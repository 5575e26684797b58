/*
 * Builds the right-click menu for a set of songs and runs the actions behind its entries.
 * showTrackMenu goes through trackMenuItems, which picks a reduced menu as soon as one song is
 * missing and the full menu otherwise. The entries' callbacks run after the building function has
 * returned, so they hold copies of the song lists and, where they need the calling widget, a
 * QPointer to it. The longer actions are coroutines that take their lists by value, which keeps
 * the data alive across each co_await. Playlist and queue actions find their services through the
 * widget's scope, while getting songs back goes through TableSync::current().
 */
#include "ui/library/track_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <memory>

#include "library/media_library.h"
#include "playback/player.h"
#include "playlists/playlist_store.h"
#include "widgets/app_scope.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "widgets/overlay_dialog.h"
#include "widgets/scope_lookup.h"
#include "widgets/desk_snack.h"
#include "ui/library/library_hooks.h"
#include "ui/library/remove_dialog.h"
#include "ui/library/song_col.h"
#include "ui/library/table_sync.h"

namespace orlun {

namespace {

QString editLabel(int n) {
    if (n == 1) return dt(QStringLiteral("曲の情報を編集…"), QStringLiteral("Edit song info…"));
    return dt(QString::number(n) + QStringLiteral(" 曲の情報を編集…"),
              QStringLiteral("Edit info for ") + enN(n, QStringLiteral("song")) +
                  QStringLiteral("…"));
}

// Null both when no AppScope is found from the widget and when the scope holds no services, so
// callers need a single test.
const AppServices* servicesOf(const QWidget* context) {
    auto* scope = findScope<AppScope>(context);
    return scope != nullptr ? scope->services() : nullptr;
}

// `start` is an index into the list passed here, not into `a.list`; the two differ when a
// selection is played.
void playFrom(QWidget* context, const QList<Track>& list, int start, const TrackMenuArgs& a) {
    DeskPlayOptions options;
    options.label = a.playLabel;
    options.name = a.playName;
    DeskNavScope::play(context, list, start, options);
}

// Entries that need exactly one song stay in the menu but are disabled for a larger selection. The
// album and tag entries can be left out altogether.
QList<DeskMenuItem> normalMenu(QWidget* context, const TrackMenuArgs& a) {
    QPointer<QWidget> ctx(context);
    const QList<Track> tracks = a.tracks;
    const bool one = tracks.size() == 1;
    QList<DeskMenuItem> items;

    DeskMenuItem play = DeskMenuItem::entry(
        dt(QStringLiteral("再生"), QStringLiteral("Play")),
        [ctx, a] {
            if (!ctx) return;
            // A single song is played as part of the whole shown list, from its place in it; a
            // selection is played on its own from its first song. Right-clicking the song at index
            // 4 of 20 passes all 20 with start 4, while three selected songs pass just those three
            // with start 0. So `a.index` must belong to `a.list`.
            if (a.tracks.size() == 1) {
                playFrom(ctx, a.list, a.index, a);
            } else {
                playFrom(ctx, a.tracks, 0, a);
            }
        },
        DeskIcons::play());
    play.shortcut = QStringLiteral("Enter");
    items.append(play);
    // The task returned by the action is dropped here. A QCoro task starts at once and runs on
    // without its handle, so the songs are still queued.
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("次に再生"), QStringLiteral("Play next")),
        [ctx, tracks] { if (ctx) playNextAll(ctx, tracks); }, DeskIcons::next()));
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("再生待ちに追加"), QStringLiteral("Add to queue")),
        [ctx, tracks] { if (ctx) addToQueueAll(ctx, tracks); }, DeskIcons::queue()));

    QList<DeskMenuItem> sub;
    // No playlist id means that addToPlaylist asks for a name and creates the playlist.
    sub.append(DeskMenuItem::entry(
        dt(QStringLiteral("新しいプレイリスト…"), QStringLiteral("New playlist…")),
        [ctx, tracks] { if (ctx) addToPlaylist(ctx, tracks, std::nullopt); }, DeskIcons::plus()));
    const AppServices* app = servicesOf(context);
    // The separator is added together with the first playlist, so a submenu without playlists does
    // not end in a bare line.
    if (app != nullptr && app->playlists != nullptr && !app->playlists->playlists().isEmpty()) {
        sub.append(DeskMenuItem::sep());
        for (const auto& pl : app->playlists->playlists()) {
            // The id is captured rather than the playlist, so addToPlaylist looks it up again on
            // click and copes with one deleted while the menu was open.
            const QString id = pl->id;
            sub.append(DeskMenuItem::entry(
                pl->name, [ctx, tracks, id] { if (ctx) addToPlaylist(ctx, tracks, id); },
                DeskIcons::list()));
        }
    }
    // The entry has an empty action of its own; the submenu assigned below carries the choices.
    DeskMenuItem add = DeskMenuItem::entry(
        dt(QStringLiteral("プレイリストに追加"), QStringLiteral("Add to playlist")), {},
        DeskIcons::list());
    add.submenu = sub;
    items.append(add);

    if (a.showAlbum) {
        std::optional<Album> album;
        // The lookup runs once, while the menu is built, and its result also decides whether the
        // entry is enabled.
        if (one && app != nullptr && app->library != nullptr) {
            album = app->library->albumOf(tracks.first());
        }
        DeskMenuItem go = DeskMenuItem::entry(
            dt(QStringLiteral("アルバムを表示"), QStringLiteral("Go to album")),
            [ctx, album] {
                // The scope is tested before DeskNavScope::read because the widget may sit outside
                // a navigation scope. The click then does nothing.
                if (ctx && album && findScope<DeskNavScope>(ctx) != nullptr) {
                    DeskNavScope::read(ctx).go(
                        DeskPlace(DeskSection::album, QString::number(album->key)));
                }
            },
            DeskIcons::album());
        go.enabled = one && album.has_value();
        items.append(go);
    }
    // Empty for a selection of several songs, where the entry is disabled below.
    const QString artist = one ? tracks.first().artist : QString();
    DeskMenuItem toArtist = DeskMenuItem::entry(
        dt(QStringLiteral("アーティストを表示"), QStringLiteral("Go to artist")),
        [ctx, artist] {
            if (ctx && findScope<DeskNavScope>(ctx) != nullptr) {
                DeskNavScope::read(ctx).go(DeskPlace(DeskSection::artist, artist));
            }
        },
        DeskIcons::artist());
    toArtist.enabled = one;
    items.append(toArtist);
    const QString path = one ? tracks.first().path : QString();
    // The action needs just the copied path, so it works without checking that the calling widget
    // still exists.
    DeskMenuItem reveal = DeskMenuItem::entry(
        dt(QStringLiteral("フォルダで表示"), QStringLiteral("Show in folder")),
        [path] { revealInExplorer(path); }, DeskIcons::open());
    reveal.enabled = one;
    items.append(reveal);

    const LibraryHooks& hooks = LibraryHooks::get();
    // The hook is optional, so it is tested before the call. It judges the selection as a whole:
    // one answer decides whether the entry appears for all the songs.
    if (hooks.canEditTagsOf && hooks.canEditTagsOf(tracks)) {
        DeskMenuItem edit = DeskMenuItem::entry(
            editLabel(static_cast<int>(tracks.size())),
            [ctx, tracks] {
                // Fetched again on click, so the editor hook is the one set at that moment, not
                // the one set when the menu was built.
                const LibraryHooks& h = LibraryHooks::get();
                if (ctx && h.openTagEditor) h.openTagEditor(ctx, tracks);
            },
            DeskIcons::note());
        edit.shortcut = DeskOs::shortcut(QStringLiteral("I"));
        items.append(edit);
    }
    // The caller's own entries follow the built-in ones, ahead of the separator that sets removal
    // apart.
    items.append(a.extra);
    items.append(DeskMenuItem::sep());
    DeskMenuItem remove = DeskMenuItem::entry(
        dt(QStringLiteral("ライブラリから削除…"), QStringLiteral("Remove from library…")),
        [ctx, tracks] { if (ctx) confirmRemoveTracks(ctx, tracks); }, DeskIcons::trash());
    remove.shortcut = QStringLiteral("Delete");
    items.append(remove);
    return items;
}

// Sorts the missing songs into those already requested and those that can be requested; a missing
// song that is neither gets no sync entry. With five songs, two present, one pending, one
// reclaimable and one without a source, both sync entries appear with one song each, and Remove
// still covers all five.
QList<DeskMenuItem> missingMenu(QWidget* context, const TrackMenuArgs& a) {
    QPointer<QWidget> ctx(context);
    TableSync* sync = TableSync::current();
    QSet<QString> pending;
    QSet<QString> wanted;
    QHash<QString, QStringList> sources;
    QList<Track> missing;
    for (const Track& t : a.tracks) {
        if (isMissingTrack(t)) missing.append(t);
    }
    // Without a sync object the sets stay empty, so neither sync entry is added and Remove is the
    // whole menu.
    if (sync != nullptr) {
        pending = sync->reclaimPendingIds();
        wanted = sync->wantedHereIds();
        // The ids are gathered first so that the expected sources are asked for once for the whole
        // selection, and canReclaim below can use that result for each song.
        QSet<QString> ids;
        for (const Track& t : missing) ids.insert(missingSyncId(t).value_or(QString()));
        if (!ids.isEmpty()) sources = sync->expectedSourcesOf(ids);
    }
    QList<Track> fetchable, requested;
    for (const Track& t : missing) {
        const bool isPending = pending.contains(missingSyncId(t).value_or(QString()));
        // Pending is tested first, so a song already asked for is not offered for a second request
        // and lands in at most one of the two lists.
        if (isPending) {
            requested.append(t);
        } else if (sync != nullptr && sync->canReclaim(t, sources, wanted)) {
            fetchable.append(t);
        }
    }
    QList<DeskMenuItem> items;
    if (!fetchable.isEmpty()) {
        items.append(DeskMenuItem::entry(
            dt(QStringLiteral("スマホから取り戻す"), QStringLiteral("Get back from phone")),
            [ctx, fetchable] { if (ctx) reclaimFromPhone(ctx, fetchable); }, DeskIcons::sync()));
    }
    if (!requested.isEmpty()) {
        items.append(DeskMenuItem::entry(
            dt(QStringLiteral("取り戻しをやめる"), QStringLiteral("Stop getting back")),
            [requested] {
                // The sync object is looked up again on click, since the pointer taken while
                // building the menu may no longer be valid by then.
                if (TableSync* s = TableSync::current()) s->cancelReclaim(requested);
            }));
    }
    // Removal takes the full selection, including the songs that are present, unlike the two
    // entries above.
    const QList<Track> all = a.tracks;
    DeskMenuItem remove = DeskMenuItem::entry(
        dt(QStringLiteral("削除…"), QStringLiteral("Remove…")),
        [ctx, all] { if (ctx) confirmRemoveTracks(ctx, all); }, DeskIcons::trash());
    remove.shortcut = QStringLiteral("Delete");
    items.append(remove);
    return items;
}

// A yes/no question with a title, a text and two buttons.
OverlayDialog* questionDialog(QWidget* context, const QString& title, const QString& text,
                              const QString& yes) {
    // The dialog is returned unopened. The caller opens it and waits for its result, which is true
    // for the confirming button and false for Cancel.
    auto* dialog = new OverlayDialog(context);
    const OrPalette& p = OrPalette::of(context);
    // The labels and buttons are made without a parent; adding them to the panel's layout gives
    // them one, and with it an owner.
    auto* heading = new QLabel(title);
    heading->setFont(ds(16).withWeight(700).font());
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    body->setFont(ds(13).font());
    QPalette pal = body->palette();
    pal.setColor(QPalette::WindowText, p.textDim);
    body->setPalette(pal);
    dialog->panelLayout()->addWidget(heading);
    dialog->panelLayout()->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The button callbacks hold a guarded pointer, so a click handled after the dialog is gone
    // does nothing.
    QPointer<OverlayDialog> d(dialog);
    row->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                  [d] { if (d) d->done(false); }));
    row->addWidget(new DeskButton(yes, [d] { if (d) d->done(true); }, {}, true));
    dialog->panelLayout()->addLayout(row);
    return dialog;
}

}  // namespace

std::optional<QString> trackMenuHeader(const QList<Track>& tracks) {
    const int n = static_cast<int>(tracks.size());
    if (n < 2) return std::nullopt;
    return dt(QString::number(n) + QStringLiteral(" 曲を選択中"),
              enN(n, QStringLiteral("song")) + QStringLiteral(" selected"));
}

QList<DeskMenuItem> trackMenuItems(QWidget* context, const TrackMenuArgs& args) {
    // One missing song is enough to switch the whole selection, so play, queue and playlist
    // entries are offered just when no song is missing. An empty list falls through to the normal
    // menu, which calls tracks.first() for a single song only.
    for (const Track& t : args.tracks) {
        if (isMissingTrack(t)) return missingMenu(context, args);
    }
    return normalMenu(context, args);
}

void showTrackMenu(QWidget* context, const TrackMenuArgs& args) {
    if (args.tracks.isEmpty()) return;
    showDeskMenu(context, args.position, trackMenuItems(context, args),
                 trackMenuHeader(args.tracks));
}

// Works in two ways: without an id it asks for a name and creates a playlist holding the songs,
// with an id it appends to that playlist. Without a store both end silently.
QCoro::Task<> addToPlaylist(QWidget* context, QList<Track> tracks,
                            std::optional<QString> playlistId) {
    QPointer<QWidget> ctx(context);
    const AppServices* app = servicesOf(context);
    PlaylistStore* store = app != nullptr ? app->playlists : nullptr;
    if (store == nullptr) co_return;
    const int n = static_cast<int>(tracks.size());
    if (!playlistId) {
        const LibraryHooks& hooks = LibraryHooks::get();
        if (!hooks.askPlaylistName) co_return;
        auto asking = hooks.askPlaylistName(context);
        const std::optional<QString> name = co_await std::move(asking);
        // No name means that nothing is created. The widget is tested as well because it may have
        // been destroyed while the question was open.
        if (!name || !ctx) co_return;
        // uniqueName may change what was typed, so the message below takes the name from the
        // created playlist.
        const auto created = store->create(store->uniqueName(*name), tracks);
        const QString shown = created ? created->name : *name;
        deskSnack(ctx, dt(QStringLiteral("「") + shown + QStringLiteral("」を作成して ") +
                              QString::number(n) + QStringLiteral(" 曲を追加しました"),
                          QStringLiteral("Created \"") + shown + QStringLiteral("\" with ") +
                              enN(n, QStringLiteral("song"))));
        co_return;
    }
    const auto playlist = store->byId(*playlistId);
    // The playlist may have been deleted since the menu was built; an unknown id ends without a
    // message.
    if (!playlist) co_return;
    const QString name = playlist->name;
    // The message gives the number the store returns, which need not equal tracks.size(). Nothing
    // is awaited on this path, so `context` can be used without a check.
    const int added = store->addTracks(*playlistId, tracks);
    deskSnack(context, dt(QStringLiteral("「") + name + QStringLiteral("」に ") +
                              QString::number(added) + QStringLiteral(" 曲を追加しました"),
                          QStringLiteral("Added ") + enN(added, QStringLiteral("song")) +
                              QStringLiteral(" to \"") + name + QStringLiteral("\"")));
}

QCoro::Task<> addToQueueAll(QWidget* context, QList<Track> tracks) {
    const AppServices* app = servicesOf(context);
    Player* player = app != nullptr ? app->player : nullptr;
    if (player == nullptr) co_return;
    QPointer<Player> alive(player);
    // Each song is awaited before the next is sent, so the calls complete in the list's order. The
    // player may be destroyed during a wait, hence the test after each one.
    for (const Track& t : tracks) {
        auto adding = player->addToQueue(std::make_shared<const Track>(t));
        co_await std::move(adding);
        if (!alive) co_return;
    }
}

QCoro::Task<> playNextAll(QWidget* context, QList<Track> tracks) {
    const AppServices* app = servicesOf(context);
    Player* player = app != nullptr ? app->player : nullptr;
    if (player == nullptr) co_return;
    QPointer<Player> alive(player);
    // Walks the list backwards, relying on playNext to put its song directly after the current
    // one. For A, B, C the calls go C, B, A, each landing ahead of the one before, so A plays
    // first and the shown order is kept.
    for (auto it = tracks.crbegin(); it != tracks.crend(); ++it) {
        auto inserting = player->playNext(std::make_shared<const Track>(*it));
        co_await std::move(inserting);
        if (!alive) co_return;
    }
}

QCoro::Task<> reclaimFromPhone(QWidget* context, QList<Track> tracks) {
    TableSync* sync = TableSync::current();
    if (sync == nullptr || tracks.isEmpty()) co_return;
    QPointer<QWidget> ctx(context);
    QPointer<TableSync> alive(sync);
    const int n = static_cast<int>(tracks.size());
    // A single song is requested straight away; two or more first show the count and the total
    // size for confirmation.
    if (n >= 2) {
        const QString bytes = deskBytes(sync->reclaimBytes(tracks));
        auto* dialog = questionDialog(
            context, dt(QStringLiteral("スマホから取り戻す"), QStringLiteral("Get back from phone")),
            dt(QString::number(n) + QStringLiteral(" 曲（") + bytes +
                   QStringLiteral("）を、持っている端末から受け取ります"),
               QStringLiteral("Receive ") + enN(n, QStringLiteral("song")) + QStringLiteral(" (") +
                   bytes + QStringLiteral(") from the devices that have them")),
            dt(QStringLiteral("受け取る"), QStringLiteral("Receive")));
        dialog->open();
        auto ending = dialogResult(dialog);
        const QVariant answer = co_await std::move(ending);
        // Anything but an explicit true counts as a no. The screen and the sync object are tested
        // too, since either may have gone while the dialog was open.
        if (!ctx || !alive || answer != QVariant(true)) co_return;
    }
    int requested = 0;
    // Both the start of the request and the wait for it lie inside the try, so a failure at either
    // point ends in the same message.
    try {
        auto reclaiming = alive->reclaimTracks(tracks);
        requested = co_await std::move(reclaiming);
    } catch (const std::exception&) {
        if (ctx) {
            deskSnack(ctx, dt(QStringLiteral("スマホからの取り戻しを依頼できませんでした"),
                              QStringLiteral("Could not ask to get the songs back")));
        }
        co_return;
    }
    if (requested <= 0 || !ctx) co_return;
    // The wording follows the number actually requested, not the number selected: five selected
    // songs of which one was requested give the singular text.
    const QString en =
        (requested == 1
             ? QStringLiteral("It will be received the next time you sync with a device that "
                              "has this song.")
             : QStringLiteral("They will be received the next time you sync with a device that "
                              "has these songs.")) +
        QStringLiteral(" On your phone, open Orlun and sync. To stop, right-click and choose "
                       "\"Stop getting back\".");
    deskSnack(ctx,
              dt(QStringLiteral("持っている端末と次に同期したときに受け取ります。スマホは Orlun "
                                "を開いて同期してください。やめるときは右クリックの「取り戻しをやめる」。"),
                 en),
              std::chrono::seconds(8));
}

// A reveal hook, when set, takes the place of DeskOs::reveal. The waits sit inside the try because
// the menu drops the returned task, so an exception leaving here would reach no caller.
QCoro::Task<> revealInExplorer(QString path, bool folder) {
    const LibraryHooks& hooks = LibraryHooks::get();
    try {
        if (hooks.reveal) {
            auto revealing = hooks.reveal(path, folder);
            co_await std::move(revealing);
        } else {
            auto revealing = DeskOs::reveal(path, folder);
            co_await std::move(revealing);
        }
    } catch (const std::exception&) {
        // Nothing could be started: the file manager stays as it was.
    }
}

}  // namespace orlun
