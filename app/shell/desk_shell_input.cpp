// The desktop shell's input: keyboard shortcuts, the play function and the drop import.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "core/async.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "playback/player.h"
#include "ui/band/cover_flow.h"
#include "ui/turntables/disc_intro.h"
#include "playlists/playlist_file_importer.h"
#include "playlists/playlist_store.h"
#include "settings/desktop_prefs.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_os.h"
#include "shell/desk_shell.h"

#include "core/path_key.h"
#include "widgets/drop_import.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_layer.h"

namespace orlun {
namespace {

// Walks from the widget up through its parents, so focus on a child inside an editor still counts
// as the editor. The nearest text widget decides alone: a read-only field answers false at once,
// whatever holds it. A null widget, meaning nothing has focus, gives false.
bool isEditable(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
        if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
        if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    }
    return false;
}

// Gives a path the slash form used for lookups in the hidden set: C:\Music\a.mp3 becomes
// C:/Music/a.mp3.
QString slashKey(const QString& path) { return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')); }

}  // namespace

bool DeskShell::typing() const { return isEditable(QApplication::focusWidget()); }

bool DeskShell::onKey(QKeyEvent& event) {
    // Auto-repeat is dropped so that holding Space toggles playback once instead of flickering
    // between states. False means the key was not handled here.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    if (!isVisible() || openMenuCount() > 0 || AnimationGate::instance().mini()) return false;
    for (QWidget* entry : OverlayLayer::of(this).entries()) {
        if (qobject_cast<OverlayDialog*>(entry)) return false;  // a dialog is on top
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool cmd = DeskOs::primaryPressed(mods);
    const bool alt = mods & Qt::AltModifier;
    Player* player = _services ? _services->player : nullptr;
    const int key = event.key();
    if (cmd && key == Qt::Key_F) {
        // An empty query outside the songs section first switches to that section. With a query
        // already typed, the current place stays and the field just takes the focus.
        if (_nav->query().isEmpty() && _nav->place().section != DeskSection::songs) {
            _nav->go(DeskSection::songs);
            QPointer<DeskNav> nav(_nav);
            // Focus is asked for 16 ms later, once go() has returned to the event loop. The shell
            // as timer context cancels the call if it is destroyed first, and the QPointer covers
            // the navigation object going away.
            QTimer::singleShot(16, this, [nav] { if (nav) nav->searchFocus().requestFocus(); });
        } else {
            _nav->searchFocus().requestFocus();
        }
        return true;
    }
    // While the user types, this key and its Left twin stay with the text field, where they move
    // the cursor. Otherwise the key counts as handled even when there is no player.
    if (cmd && key == Qt::Key_Right && !typing()) {
        if (player) startDetached(player->next());
        return true;
    }
    if (cmd && key == Qt::Key_Left && !typing()) {
        if (player) startDetached(player->previous());
        return true;
    }
    if (alt && key == Qt::Key_Left) return _nav->back();
    // Each press of Escape undoes one thing, in this order: the large view, the overlay pane, the
    // search, then a step back. The early returns keep one press from closing two of them.
    if (key == Qt::Key_Escape) {
        if (_bigOpen) {
            _bigOpen = false;
            relayout();
            return true;
        }
        if (_overlayPane && _geom.right == 0) {
            _overlayPane.reset();
            relayout();
            return true;
        }
        // Only an empty search without focus lets Escape go back. An empty field that still has
        // the focus just loses it.
        if (_nav->query().isEmpty() && !_nav->searchFocus().hasFocus()) return _nav->back();
        _nav->clearSearch(true);
        _nav->searchFocus().unfocus();
        return true;
    }
    // Shift is not tested, so Shift+Space toggles too; the primary modifier and Alt leave the key
    // alone.
    if (key == Qt::Key_Space && !typing() && !cmd && !alt) {
        if (player) startDetached(player->toggle());
        return true;
    }
    // No typing() check here: media keys insert no text, so they work from inside a text field
    // too.
    if (key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause) {
        if (player) startDetached(player->toggle());
        return true;
    }
    return false;
}

// Hands shared copies of the tracks to the player in a detached coroutine, then starts the disc
// intro once the player has accepted the list. An empty list or a missing player does nothing.
void DeskShell::play(const QList<Track>& tracks, int index, const DeskPlayOptions& options) {
    if (tracks.isEmpty() || !_services || !_services->player) return;
    // The record flies into the band's player first when the full band shows it; the music
    // starts just after it lands.
    const bool disc = _band && _bandFull && !_bigOpen;
    QList<TrackRef> refs;
    refs.reserve(tracks.size());
    for (const Track& t : tracks) refs.append(std::make_shared<const Track>(t));
    // For 5 tracks an index of 9 becomes 4 and -1 becomes 0. The empty check above must come
    // first, since an upper bound of -1 would break std::clamp's precondition.
    const int start = std::clamp(index, 0, int(tracks.size()) - 1);
    // With shuffling the first track is not known here, so there is no fallback and the intro
    // relies on what the player reports.
    TrackRef chosen = options.shuffled ? TrackRef() : refs[start];
    std::optional<QRectF> cover;
    if (disc) {
        if (const auto center = CoverFlow::sourceCenter()) cover = center->rect;
    }
    PlayListOptions o;
    o.label = options.label;
    o.name = options.name;
    o.shuffled = options.shuffled;
    // Without the disc the music starts at once. With it, the wait depends on whether the flight
    // begins at a cover flow cover or elsewhere.
    o.delay = std::chrono::milliseconds(!disc ? 0 : cover ? DiscIntro::coverFlowStartDelayMs : DiscIntro::startDelayMs);
    // The cover flow's centre rectangle wins over the origin passed in the options.
    const std::optional<QRectF> source = cover ? cover : options.from;
    const bool fromCoverFlow = cover.has_value();
    QPointer<DeskShell> self(this);
    QPointer<Player> player = _services->player;
    // Everything goes in as parameters, not captures: a coroutine copies its parameters into its
    // own frame, while captures would die with the temporary lambda at the first suspension.
    startDetached([](QPointer<DeskShell> self, QPointer<Player> player, QList<TrackRef> refs, int start,
                     PlayListOptions o, bool disc, TrackRef chosen, std::optional<QRectF> source,
                     bool fromCoverFlow) -> QCoro::Task<> {
        auto playing = player->playList(std::move(refs), start, std::move(o));
        const bool accepted = co_await std::move(playing);
        // The shell or the player may have been destroyed during the wait, so both are tested
        // again before use.
        if (!accepted || !disc || !self || !player) co_return;
        TrackRef track = player->current();
        if (!track) track = chosen;
        if (track) self->_intro->start(track, source, fromCoverFlow);
    }(self, player, std::move(refs), start, std::move(o), disc, std::move(chosen), source, fromCoverFlow));
}

// Runs the drop in a fixed order: import the files, unhide restored ones, reload the library,
// import playlists, then settle each dropped folder. The paths are taken by value so that they
// outlive the suspensions. If the hook claims the drop, none of this happens.
QCoro::Task<> DeskShell::onDrop(QStringList paths) {
    if (tagEditDropHook && tagEditDropHook(paths)) co_return;
    QPointer<DeskShell> self(this);
    QPointer<FolderLibrary> folders = _folders;
    QPointer<DesktopPrefs> prefs = _prefs;
    AppServices* services = _services;
    if (!folders) co_return;
    // A copy taken before the import starts; the lambda keeps its own, so later changes to the
    // preferences do not affect this run.
    const QSet<QString> hidden = prefs ? prefs->hidden() : QSet<QString>{};
    HiddenFn isHidden = [hidden](const QString& path) { return hidden.contains(slashKey(path)); };
    auto importing = importDropped(paths, *folders, isHidden);
    ImportResult result = co_await std::move(importing);
    // The sync base re-reads copiedPaths and restored once it exists.
    if (!result.restored.isEmpty() && prefs) prefs->unhide(result.restored);
    // The reload is awaited before the playlist import below begins. It is skipped when the drop
    // brought no copies, no restored songs and no playlist files.
    if (result.copied > 0 || !result.restored.isEmpty() || !result.playlistFiles.isEmpty()) {
        if (services && services->library) {
            auto reloading = services->library->reload();
            co_await std::move(reloading);
        }
    }
    if (services && services->playlists) {
        auto lists = importPlaylists(playlistFileImporter(*services->playlists), result);
        result = co_await std::move(lists);
    }
    // The steps above do not touch the shell and finish without it; the questions and the summary
    // below need it.
    if (!self) co_return;
    int added = 0;
    for (const QString& folder : result.folders) {
        if (!folders) co_return;
        bool skip = false;
        // The list is read again for each folder, so one added earlier in this loop counts as
        // known and is not asked about twice.
        for (const QString& dir : folders->musicDirs()) {
            if (pathKey(dir) == pathKey(folder)) skip = true;  // paths keep their case here
        }
        if (skip) continue;
        bool add = false;
        // A stored choice answers without a question: "add" adds the folder and other non-empty
        // text declines it. Only an empty choice asks.
        const QString choice = prefs ? prefs->dropFolder() : QString();
        if (!choice.isEmpty()) {
            add = choice == QLatin1String("add");
        } else {
            auto asking = self->askAddFolder(folder);
            const std::optional<bool> answer = co_await std::move(asking);
            // An empty optional never equals true, so a question left without an answer counts as
            // no.
            add = answer == true;
        }
        if (!self) co_return;
        if (add) {
            auto confirming = self->confirmBroad(folder);
            const bool ok = co_await std::move(confirming);
            if (ok && folders) {
                // Read after the confirmation, because setDirs() takes the whole list and the
                // folders may have changed while the question was open.
                QStringList dirs = folders->musicDirs();
                dirs.append(folder);
                auto storing = folders->setDirs(dirs);
                co_await std::move(storing);
                ++added;
            }
        }
        if (!self) co_return;
    }
    const QStringList lines = dropSummaryLines(result, added);
    if (lines.isEmpty()) co_return;
    if (self->onSummary) self->onSummary(dropSummaryText(lines));
    else deskSnack(self, dropSummaryText(lines));
}

}  // namespace orlun
