// The settings screen's flows started from its rows: adding and removing music folders,
// importing M3U playlists, the folders to include, the receive folder and the licences.

#include "ui/settings/settings_view.h"
#include "ui/settings/field_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async.h"
#include "library/file_import.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "playlists/playlist_file_importer.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_switch.h"
#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/drop_import.h"
#include "widgets/logo_view.h"
#include "desktop/desktop_adapter.h"
#include "widgets/main_head.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/small_button.h"
#include "widgets/small_button_like.h"
#include "widgets/text_style.h"
#include "widgets/field_counter.h"
#include "widgets/overlay_dialog.h"
#include "core/path_key.h"
#include "library/receive_dir.h"
#include "ui/settings/excluded_picker.h"

namespace orlun {

// Asks twice, first for the folder and then whether a broad one is meant, and stores only after
// both answers. The screen can be destroyed while either question is open, so self is tested after
// those waits before a member is read.
QCoro::Task<> SettingsView::addFolder() {
    QPointer<SettingsView> self(this);
    auto picking = pickFolder(dt(QStringLiteral("音楽フォルダを選択"), QStringLiteral("Choose a music folder")));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !self) co_return;
    auto asking = self->confirmBroad(*chosen, false);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !self->_folders) co_return;
    // The list is read after the answers, so a folder added or removed meanwhile is kept as it now
    // stands. setDirs takes the whole list, not just the new entry.
    QStringList dirs = self->_folders->musicDirs();
    dirs.append(*chosen);
    auto storing = self->_folders->setDirs(dirs);
    co_await std::move(storing);
}

// Takes dir by value because the coroutine outlives the call that started it, and the row's own
// string may be gone by the time the question is answered.
QCoro::Task<> SettingsView::removeFolder(QString dir) {
    QPointer<SettingsView> self(this);
    auto asking = confirmRemove(dir);
    const bool ok = co_await std::move(asking);
    if (!ok || !self || !self->_folders) co_return;
    QStringList dirs;
    for (const QString& d : self->_folders->musicDirs()) {
        // Compares the exact text, so dir has to be spelled as musicDirs() gives it. If it has
        // left the list meanwhile, the remaining list is stored unchanged.
        if (d != dir) dirs.append(d);
    }
    auto storing = self->_folders->setDirs(dirs);
    co_await std::move(storing);
}

// The file panel runs its own event loop, so the screen or the playlist store can vanish while it
// is open; both are tested again once it returns.
QCoro::Task<> SettingsView::importM3u() {
    QPointer<SettingsView> self(this);
    if (!_playlists) co_return;
    const QStringList files = QFileDialog::getOpenFileNames(
        this, dt(QStringLiteral("m3u8 をインポート"), QStringLiteral("Import m3u8")), {}, QStringLiteral("M3U (*.m3u8 *.m3u)"));
    if (files.isEmpty() || !self || !self->_playlists) co_return;
    ImportResult result;
    // Paths go on with forward slashes: C:\music\a.m3u8 becomes C:/music/a.m3u8.
    for (const QString& f : files) result.playlistFiles.append(QString(f).replace(QLatin1Char('\\'), QLatin1Char('/')));
    auto importing = importPlaylists(playlistFileImporter(*self->_playlists), result);
    // The same variable carries the files in and the outcome back; from here on it describes what
    // was imported.
    result = co_await std::move(importing);
    if (!self) co_return;
    // No playlist name in the outcome means that nothing was imported, so a plain message replaces
    // the summary.
    if (result.playlistNames.isEmpty()) {
        deskSnack(self, dt(QStringLiteral("読み込めるプレイリストがありませんでした"), QStringLiteral("No playlists could be imported")));
        co_return;
    }
    // Copies only the names and the unmatched part into a fresh result, so the summary text is
    // built from those two alone.
    ImportResult names;
    names.playlistNames = result.playlistNames;
    names.unmatched = result.unmatched;
    deskSnack(self, dropSummaryText(dropSummaryLines(names, 0)));
}

// Works without a media library too: the picker then gets an empty track list and there is nothing
// to reload afterwards.
QCoro::Task<> SettingsView::pickExcluded() {
    QPointer<SettingsView> self(this);
    if (!_prefs || !_folders) co_return;
    QList<Track> tracks = _library ? _library->allTracks() : QList<Track>{};
    auto picking = pickExcludedDirs(this, _folders->musicDirs(), _prefs->excludedDirsInOrder(), std::move(tracks));
    const std::optional<QStringList> chosen = co_await std::move(picking);
    // Closing the picker gives no value and leaves the setting alone, whereas an empty list is an
    // answer and is stored.
    if (!chosen || !self || !self->_prefs) co_return;
    self->_prefs->setExcludedDirs(*chosen);
    // The reload comes after the new folders are stored, so that it runs with the new choice in
    // place.
    if (QPointer<MediaLibrary> library = self->_library) {
        auto loading = library->reload();
        co_await std::move(loading);
    }
}

// Chooses a new receive folder and, where needed, adds folders to the music list along with it.
// Nothing is stored until every question has been answered; cancelling the panel or refusing the
// chosen folder ends the flow with no change.
QCoro::Task<> SettingsView::changeReceiveDir() {
    QPointer<SettingsView> self(this);
    auto picking = pickFolder(dt(QStringLiteral("保存先を選択"), QStringLiteral("Choose where to save")));
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || picked->isEmpty() || !self) co_return;
    const QString chosen = *picked;
    {
        auto asking = self->confirmBroad(chosen, true);
        const bool ok = co_await std::move(asking);
        if (!ok || !self) co_return;
    }
    if (!self->_folders || !self->_prefs) co_return;
    // The worker gets copies of these values, so its lambda touches neither the screen nor the
    // owners outside the main thread.
    const QStringList musicDirs = self->_folders->musicDirs();
    // This is the folder in use now, which can differ from the stored choice until the next start.
    // It is empty when the hook is unset.
    const QString inUse = syncHooks().receiveDir ? syncHooks().receiveDir() : QString();
    // Lists folders on disk (whether the old folder still holds songs).
    auto working = runInWorker([musicDirs, chosen, inUse] { return dirsToAddOnReceiveChange(musicDirs, chosen, inUse); });
    const QStringList candidates = co_await std::move(working);
    QStringList toAdd;
    for (const QString& dir : candidates) {
        // The chosen folder was already confirmed above, so it is added without a second question.
        // Paths are matched by pathKey here rather than by their raw text.
        if (pathKey(dir) == pathKey(chosen)) {
            toAdd.append(dir);
            continue;
        }
        if (!self) co_return;
        auto asking = self->confirmBroad(dir, false);
        const bool ok = co_await std::move(asking);
        // Refusing another candidate leaves out that folder only. With the candidates new and old
        // and a "no" for old, toAdd holds new and the receive folder still changes.
        if (ok) toAdd.append(dir);
    }
    // Covers the wait of the loop's last round, which the test inside the loop doesn't reach.
    if (!self || !self->_folders || !self->_prefs) co_return;
    if (!toAdd.isEmpty()) {
        // Held separately from self, so the receive folder is still stored if the screen closes
        // while the music folders are being saved.
        QPointer<DesktopPrefs> prefs = self->_prefs;
        // Appends to the present list, not to the copy taken for the worker, because the list may
        // have changed during the questions.
        auto storing = self->_folders->setDirs(self->_folders->musicDirs() + toAdd);
        co_await std::move(storing);
        if (!prefs) co_return;
        prefs->setReceiveDir(chosen);
    } else {
        self->_prefs->setReceiveDir(chosen);
    }
    if (self) deskSnack(self, dt(QStringLiteral("次に起動したときから、ここに保存します"), QStringLiteral("Songs will be saved here from the next start")));
}

// Does nothing when the hook is unset or answers with an empty path. It reads no member of the
// screen, so it needs no guard across the wait.
QCoro::Task<> SettingsView::openReceiveDir() {
    const QString dir = syncHooks().receiveDir ? syncHooks().receiveDir() : QString();
    if (dir.isEmpty()) co_return;
    QDir().mkpath(dir);
    // A failure to open the folder ends here, so the task still completes normally for its caller.
    try {
        auto revealing = DeskOs::reveal(dir, true);
        co_await std::move(revealing);
    } catch (...) {
    }
}

// After the wait only the static hooks are used, never this screen, which may be gone by then.
QCoro::Task<> SettingsView::editPcName() {
    const QString current = syncHooks().deviceName ? syncHooks().deviceName() : QString();
    auto* dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("pcNameDialog"));
    dialog->setPanelWidth(380);
    const OrPalette& pal = OrPalette::of(this);
    addDialogTexts(dialog, dt(QStringLiteral("このパソコンの名前"), QStringLiteral("This PC's name")), {});
    // The limit counts UTF-16 units, as QString does, so an emoji outside the basic plane takes
    // two of the 32. A longer stored name is cut to fit when the field is filled.
    constexpr int maxName = 32;
    auto* field = new QLineEdit(current.left(maxName), dialog->panel());
    field->setObjectName(QStringLiteral("pcNameField"));
    field->setMaxLength(maxName);
    field->setFont(ds(13.5).font());
    dialog->panelLayout()->addWidget(field);
    auto* counter = makeFieldCounter(field, dialog->panel());
    counter->setObjectName(QStringLiteral("pcNameCounter"));
    dialog->panelLayout()->addWidget(counter);
    auto* note = new QLabel(dt(QStringLiteral("ペアリング済みの端末の画面に、次の同期から表示されます"),
                               QStringLiteral("Shown on your paired devices from the next sync")),
                            dialog->panel());
    note->setWordWrap(true);
    note->setFont(ds(12).font());
    QPalette cp = note->palette();
    cp.setColor(QPalette::WindowText, pal.textDim);
    note->setPalette(cp);
    dialog->panelLayout()->addWidget(note);
    auto asking = askFieldText(dialog, field);
    const std::optional<QString> name = co_await std::move(asking);
    // A dismissed dialog gives no value and keeps the old name; a blank answer is passed on, which
    // clears it.
    if (name && syncHooks().setDeviceName) syncHooks().setDeviceName(*name);
}

void SettingsView::showLicences() {
    auto* dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("licencesDialog"));
    dialog->setPanelWidth(420 + 44);
    addDialogTexts(dialog, dt(QStringLiteral("オープンソース ライセンス"), QStringLiteral("Open-source licenses")), licencesText());
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // The button's handler holds a guarded pointer, so a click that comes after the dialog is
    // destroyed does nothing.
    QPointer<OverlayDialog> d(dialog);
    buttons->addWidget(new DeskButton(dt(QStringLiteral("閉じる"), QStringLiteral("Close")), [d] { if (d) d->done(); }, {}, true,
                                      false, std::nullopt, dialog->panel()));
    dialog->panelLayout()->addSpacing(6);
    dialog->panelLayout()->addLayout(buttons);
    dialog->open();
}

}  // namespace orlun
