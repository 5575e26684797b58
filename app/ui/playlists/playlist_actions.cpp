/*
 * Runs whole-playlist commands against the playlist store, and reports back through snack messages
 * and navigation looked up from the calling widget. The menu wires its entries to the other
 * methods and starts the asynchronous ones detached. Those methods are coroutines that wait on a
 * dialog, a file pick or a write, during which the calling widget may be destroyed; a QPointer
 * taken before the wait shows afterwards whether it still exists. Playlists are passed by id
 * across such waits, while store changes go ahead even if the widget is gone, except in the import
 * flow.
 */
#include "ui/playlists/playlist_actions.h"

#include <stdexcept>

#include "core/async.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/scope_lookup.h"
#include "sync/base/playlist_change_text.h"
#include "ui/library/name_dialog.h"
#include "ui/library/track_menu.h"
#include "ui/playlists/playlist_change_dialogs.h"
#include "ui/playlists/playlist_change_source.h"
#include "ui/playlists/playlist_import_text.h"

namespace orlun {

namespace {

// Returns null for a null widget or one outside a navigation scope, so callers have to test the
// result.
DeskNav* navOf(const QWidget* context) {
    auto* scope = context ? findScope<DeskNavScope>(context) : nullptr;
    return scope ? scope->nav() : nullptr;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

PlaylistActions::PlaylistActions(Options options) : _o(std::move(options)) {
    // Checked once here so the accessors and commands can dereference these services without
    // testing them. desktopPrefs is left out because null is a valid value for it.
    if (!_o.playlists || !_o.prefs || !_o.exportDir || !_o.pickFile || !_o.changes) {
        throw std::invalid_argument("PlaylistActions needs the playlist store, the preferences, the export "
                                    "folder, the file picker and the playlist changes");
    }
}

void PlaylistActions::play(QWidget* context, const Playlist& playlist, bool shuffled) const {
    const QList<Track> songs = _o.playlists->tracksOf(playlist);
    if (songs.isEmpty()) return;
    DeskPlayOptions options;
    options.label = playLabel();
    options.name = playlist.name;
    options.shuffled = shuffled;
    DeskNavScope::play(context, songs, 0, options);
}

QList<DeskMenuItem> PlaylistActions::menu(QWidget* context, const Playlist& playlist) {
    QPointer<QWidget> ctx(context);
    // Songs are read when the menu is built; they decide whether play, shuffle and queue are
    // enabled.
    const QList<Track> songs = _o.playlists->tracksOf(playlist);
    const bool any = !songs.isEmpty();
    const QString id = playlist.id;
    const QString name = playlist.name;
    QList<DeskMenuItem> items;
    auto add = [&items](QString label, QString icon, bool enabled, std::function<void()> tap) {
        DeskMenuItem item = DeskMenuItem::entry(std::move(label), std::move(tap), std::move(icon));
        item.enabled = enabled;
        items.append(item);
    };
    // Looks the playlist up again by id when clicked, so edits made while the menu was open count
    // and a deleted playlist does nothing. The ctx test covers a widget destroyed in the meantime.
    // The entries capture this, so the menu must not outlive this object.
    add(dt(QStringLiteral("再生"), QStringLiteral("Play")), DeskIcons::play(), any, [this, ctx, id] {
        if (auto p = _o.playlists->byId(id); p && ctx) play(ctx, *p, false);
    });
    add(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")), DeskIcons::shuffle(), any, [this, ctx, id] {
        if (auto p = _o.playlists->byId(id); p && ctx) play(ctx, *p, true);
    });
    // Unlike play and shuffle, this queues the songs as they were when the menu was built.
    add(dt(QStringLiteral("再生待ちに追加"), QStringLiteral("Add to queue")), DeskIcons::queue(), any, [ctx, songs] {
        if (ctx) startDetached(addToQueueAll(ctx, songs));
    });
    add(dt(QStringLiteral("名前を変更…"), QStringLiteral("Rename…")), DeskIcons::edit(), true, [this, ctx, id] {
        if (ctx) startDetached(renamePlaylist(ctx, id));
    });
    add(dt(QStringLiteral("m3u8 にエクスポート"), QStringLiteral("Export m3u8")), DeskIcons::exp(), true,
        [this, ctx, id] {
            if (ctx) startDetached(exportPlaylist(ctx, id));
        });
    PlaylistChangeSource* changes = _o.changes;
    // Exactly one sync entry appears. A local-only playlist offers the return to sync; otherwise,
    // if automatic applying is on for everything, a ticked but disabled row shows that; otherwise
    // the playlist has its own switch.
    if (_o.playlists->isLocalOnly(id)) {
        add(dt(QStringLiteral("同期に戻す…"), QStringLiteral("Sync again…")), DeskIcons::sync(), true, [ctx, changes, id, name] {
            if (ctx) startDetached(askReturnToSyncDesk(ctx, changes, id, name));
        });
    } else if (changes->autoApplyAll()) {
        add(QStringLiteral("✓ ") + autoApplyPlaylistViaAllLabel(), QString(), false, {});
    } else {
        // The state is captured at build time, and the click writes its opposite: a ticked row
        // sets false, whatever has changed since.
        const bool on = changes->autoApplyFor(id);
        add((on ? QStringLiteral("✓ ") : QString()) + autoApplyPlaylistLabel(), QString(), true,
            [changes, id, on] { changes->setAutoApplyFor(id, !on); });
    }
    items.append(DeskMenuItem::sep());
    add(dt(QStringLiteral("プレイリストを削除…"), QStringLiteral("Delete playlist…")), DeskIcons::trash(), true,
        [this, ctx, id] {
            if (ctx) startDetached(deletePlaylist(ctx, id));
        });
    return items;
}

QCoro::Task<> PlaylistActions::deletePlaylist(QWidget* context, QString id) {
    const PlaylistPtr playlist = _o.playlists->byId(id);
    if (!playlist) co_return;
    // Has to be taken before the co_await, since a raw pointer cannot reveal that its widget was
    // destroyed during the question.
    QPointer<QWidget> alive(context);
    const QString name = playlist->name;
    DeskQuestion q;
    q.title = dt(QStringLiteral("「") + name + QStringLiteral("」を削除しますか？"),
                 QStringLiteral("Delete \"") + name + QStringLiteral("\"?"));
    q.body = dt(QStringLiteral("曲のファイルは削除されません。ペアリング済みの端末には、削除するか残すかの確認が出ます。"),
                QStringLiteral("Your music files stay. Paired devices will ask whether to delete the playlist too "
                               "or keep it."));
    q.cancel = dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel"));
    q.action = dt(QStringLiteral("削除"), QStringLiteral("Delete"));
    q.danger = true;
    auto asking = askQuestion(context, q);
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer and an explicit no both leave the playlist untouched.
    if (!answer || !*answer) co_return;
    // The store outlives every screen; the navigation goes with the window.
    DeskNav* nav = alive ? navOf(alive) : nullptr;
    _o.playlists->deletePlaylist(id);
    // Leaves the page only if it shows the deleted playlist; from any other place the user stays
    // put. A null nav skips this step, but the deletion has already happened.
    if (nav && nav->place() == DeskPlace(DeskSection::playlist, id)) nav->go(DeskSection::playlists);
}

QCoro::Task<> PlaylistActions::renamePlaylist(QWidget* context, QString id) {
    const PlaylistPtr playlist = _o.playlists->byId(id);
    if (!playlist) co_return;
    // The empty hint makes askName use its default, and the current name is offered for editing.
    auto asking = askName(context, dt(QStringLiteral("名前を変更"), QStringLiteral("Rename")), QString(),
                          playlist->name, dt(QStringLiteral("変更"), QStringLiteral("Rename")));
    const std::optional<QString> name = co_await std::move(asking);
    // The rename goes by id, not through the pointer fetched before the dialog. It needs no
    // widget, so the context is not checked.
    if (name) _o.playlists->rename(id, *name);
}

QCoro::Task<> PlaylistActions::exportPlaylist(QWidget* context, QString id) {
    const PlaylistPtr playlist = _o.playlists->byId(id);
    if (!playlist) co_return;
    QPointer<QWidget> alive(context);
    // Songs are collected before the write starts, so the export reflects the playlist at the time
    // of the command. The list lives in the coroutine frame and stays valid through the co_await.
    const QList<Track> tracks = _o.playlists->tracksOf(*playlist);
    QString path;
    try {
        auto writing = exportM3u8(*_o.prefs, _o.exportDir(), *playlist, tracks);
        path = co_await std::move(writing);
    } catch (const std::exception& e) {
        // A failure ends here and does not reach the caller; if the widget is gone, it passes
        // without a message.
        if (alive) {
            deskSnack(alive, dt(QStringLiteral("エクスポートできませんでした（") + errorText(e) + QStringLiteral("）"),
                                QStringLiteral("Could not export (") + errorText(e) + QStringLiteral(")")));
        }
        co_return;
    }
    if (!alive) co_return;
    deskSnack(alive, dt(QStringLiteral("エクスポートしました: "), QStringLiteral("Exported: ")) + DeskOs::showPath(path));
}

QCoro::Task<> PlaylistActions::newPlaylist(QWidget* context) {
    QPointer<QWidget> alive(context);
    auto asking = askName(context);
    const std::optional<QString> name = co_await std::move(asking);
    if (!name) co_return;
    const PlaylistPtr created = _o.playlists->create(*name);
    // The playlist is created even if the widget has vanished; the widget is needed just to open
    // the new page. A null result from create opens nothing.
    if (created && alive) {
        if (DeskNav* nav = navOf(alive)) nav->go(DeskPlace(DeskSection::playlist, created->id));
    }
}

QCoro::Task<> PlaylistActions::importPlaylist(QWidget* context) {
    QPointer<QWidget> alive(context);
    auto importing = importM3uFlow(context);
    const PlaylistPtr created = co_await std::move(importing);
    // importM3uFlow has already reported any failure, so a null playlist needs no message here.
    if (created && alive) {
        if (DeskNav* nav = navOf(alive)) nav->go(DeskPlace(DeskSection::playlist, created->id));
    }
}

QCoro::Task<PlaylistPtr> PlaylistActions::importM3uFlow(QWidget* context) {
    QPointer<QWidget> alive(context);
    std::optional<PickedPlaylistFile> picked;
    try {
        auto picking = _o.pickFile();
        picked = co_await std::move(picking);
    } catch (const std::exception&) {
        if (alive) deskSnack(alive, dt(QStringLiteral("このファイルを読み込めませんでした。端末に保存されているファイルを選択してください"), QStringLiteral("Couldn't read this file. Please choose a file saved on this device.")));
        co_return PlaylistPtr{};
    }
    // A cancelled pick ends silently. So does a vanished widget, and in that case nothing is
    // imported. Nothing below suspends, so alive is not tested again.
    if (!picked || !alive) co_return PlaylistPtr{};
    // Tests the name before the content is handed to the store, so another kind of file gets a
    // clear message instead of a failed import.
    if (!isPlaylistFileName(picked->name)) {
        deskSnack(alive, dt(QStringLiteral("m3u または m3u8 のファイルを選択してください"), QStringLiteral("Please choose an m3u or m3u8 file")));
        co_return PlaylistPtr{};
    }
    M3uImportResult result;
    try {
        result = _o.playlists->importM3u(picked->bytes, picked->dir, picked->name);
    } catch (const std::exception& e) {
        deskSnack(alive, dt(QStringLiteral("「{file}」をインポートできませんでした（{e}）"),
                            QStringLiteral("Couldn't import \"{file}\" ({e})"))
                             .replace(QStringLiteral("{file}"), picked->name)
                             .replace(QStringLiteral("{e}"), errorText(e)));
        co_return PlaylistPtr{};
    }
    // An import can finish without throwing and still produce no playlist. The message is then
    // built from the result, and the null return keeps importPlaylist from navigating.
    if (!result.playlist) {
        deskSnack(alive, importMessage(result));
        co_return PlaylistPtr{};
    }
    deskSnack(alive, importMessage(result), std::chrono::seconds(5));
    co_return result.playlist;
}

QCoro::Task<std::optional<QString>> PlaylistActions::askName(QWidget* context, QString title, QString hint,
                                                             QString initial, QString ok) {
    // Only title, hint and button text have defaults; an empty initial name stays empty, as
    // newPlaylist needs.
    if (title.isEmpty()) title = dt(QStringLiteral("新しいプレイリスト"), QStringLiteral("New playlist"));
    if (hint.isEmpty()) hint = dt(QStringLiteral("プレイリストの名前"), QStringLiteral("Playlist name"));
    if (ok.isEmpty()) ok = dt(QStringLiteral("作成"), QStringLiteral("Create"));
    auto asking = askPlaylistName(context, std::move(title), std::move(ok), std::move(hint), std::move(initial));
    co_return co_await std::move(asking);
}

}  // namespace orlun
