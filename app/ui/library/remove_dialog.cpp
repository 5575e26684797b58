/*
 * Asks how songs should leave the library and then carries the removal out. confirmRemoveTracks is
 * the entry: it sends a selection of missing songs to RemoveMissingDialog, turns a mixed one away,
 * and otherwise shows RemoveDialog and waits for its answer. The files are moved or their paths
 * hidden first; then the player, the sync base and the library are told, in that order, so the
 * reload comes after every other change. The screen, player, library and preferences are held in
 * QPointers over the waits, since they can go away while a dialog is open or a file moves.
 */
#include "ui/library/remove_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>

#include "library/media_library.h"
#include "playback/player.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "widgets/styled_label.h"
#include "widgets/desk_snack.h"
#include "ui/library/library_hooks.h"
#include "ui/library/song_col.h"
#include "ui/library/table_sync.h"

namespace orlun {

namespace {

// The value is read as ARGB: alpha 0x73 is 115 of 255, about 45 %, over a near-black blue.
// fromRgba keeps that alpha; building the QColor straight from the number would make it opaque.
const QColor removeBarrier = QColor::fromRgba(0x73050C14);

// One line with an info icon and a text.
QWidget* noteLine(const QString& text, const QColor& iconColor, const QColor& textColor) {
    // Made without a parent; the layout it is added to gives it one, and with that its owner.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new OrIcon(DeskIcons::info(), 15, iconColor, false), 0, Qt::AlignTop);
    row->addWidget(styledLabel(text, ds(12), textColor, nullptr, true), 1);
    return line;
}

// One choice of the dialog: radio circle, bold and regular text, and a line below.
class RemoveOption : public QWidget {
public:
    // The option only reports a press through onTap and never marks itself. The dialog answers by
    // calling setChosen on both options, which keeps exactly one of them marked.
    RemoveOption(QString bold, QString regular, QString below, std::function<void()> onTap)
        : _bold(std::move(bold)), _regular(std::move(regular)), _below(std::move(below)),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
    }
    void setChosen(bool on) {
        _chosen = on;
        update();
    }

protected:
    // Acts on the press, not the release, and only for the left button.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn half to each side of its path, so the box is pulled in by half the pen
        // width. Without that the outer half of the 1 or 2 pixel border would be clipped at the
        // widget's edge.
        const double bw = _chosen ? 2 : 1;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 10, 10);
        painter.setPen(QPen(_chosen ? p.accent : p.border, bw));
        painter.drawPath(box);
        const QRectF radio(12, 12, 16, 16);
        // The chosen state is a thicker ring, not a separate dot. The ellipse moves in by half the
        // pen, so the outside stays 16 wide: a ring of 5 leaves a hole of 16 - 10 = 6, a ring of
        // 1.5 leaves one of 13.
        const double ring = _chosen ? 5 : 1.5;
        painter.setPen(QPen(_chosen ? p.accent : p.textDim, ring));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(radio.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        // Left inset, circle and gap: the texts start at 38 and keep 12 free on the right, so a
        // 392 wide option has 342 for them.
        const double x = 12 + 16 + 10;
        const QRectF first(x, 10, width() - x - 12, 20);
        // The width taken by the bold part is where the regular part starts, so the two read as
        // one sentence whatever the language or font. An empty regular text, as in the Trash
        // option, adds nothing.
        const double w =
            paintText(painter, first, _bold, ds(13).withWeight(700).withColor(p.text), p.text);
        paintText(painter, first.adjusted(w, 0, 0, 0), _regular, ds(13).withColor(p.text),
                  p.text);
        paintText(painter, QRectF(x, 32, width() - x - 12, 18), _below,
                  ds(11.5).withColor(p.textDim), p.textDim);
    }

private:
    QString _bold, _regular, _below;
    std::function<void()> _onTap;
    bool _chosen = false;
};

QString trashName() { return DeskOs::trash(); }

// An empty list stands for "no other computers", also when there is no sync or it has not started.
// The dialog's texts and the count of excluded songs both depend on that meaning.
QStringList baseNamesOf(TableSync* sync) {
    QStringList names;
    if (sync == nullptr || !sync->started()) return names;
    for (const QString& id : sync->pairedBases()) names.append(sync->peerName(id));
    return names;
}

// A key for comparing paths only, not for opening files: "C:\Music\A.mp3" and "c:/music/a.mp3"
// give the same one. The parameter is a copy, so the caller's path stays as it was.
QString normalised(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')).toLower(); }

}  // namespace

QString removeSongListText(const QList<Track>& tracks) {
    const QString sep = dt(QStringLiteral("・"), QStringLiteral(", "));
    QStringList titles;
    const qsizetype n = tracks.size();
    // Up to three titles are listed in full. From four on, two titles and a count are shown, so
    // the count is at least 2: four songs give "A, B and 2 more". An empty list gives an empty
    // text.
    if (n > 3) {
        titles = {tracks[0].title, tracks[1].title};
        return titles.join(sep) + dt(QStringLiteral(" ほか ") + QString::number(n - 2) +
                                         QStringLiteral(" 曲"),
                                     QStringLiteral(" and ") + QString::number(n - 2) +
                                         QStringLiteral(" more"));
    }
    for (const Track& t : tracks) titles.append(t.title);
    return titles.join(sep);
}

// The body reads the members, not the parameters, which have been moved from by then. title(),
// notes() and primaryLabel() work from the same members, so they can be called here already.
RemoveDialog::RemoveDialog(QWidget* context, QList<Track> tracks, QStringList baseNames,
                           int excludedHere)
    : OverlayDialog(context), _tracks(std::move(tracks)), _baseNames(std::move(baseNames)),
      _excludedHere(excludedHere) {
    setPanelWidth(440);
    const OrPalette& p = OrPalette::of(context);
    const bool one = _tracks.size() == 1;
    auto* lay = panelLayout();
    lay->setContentsMargins(24, 22, 24, 22);
    lay->setSpacing(0);
    lay->addWidget(styledLabel(title(), ds(17).withWeight(800), p.text, nullptr, true));
    lay->addSpacing(2);
    auto* list = styledLabel(removeSongListText(_tracks), ds(12.5), p.textDim, nullptr, true);
    // Long titles can wrap over many lines; the height is held to two lines, with one pixel to
    // spare for rounding.
    list->setMaximumHeight(static_cast<int>(ds(12.5).lineHeight() * 2 + 1));
    lay->addWidget(list);
    lay->addSpacing(14);
    auto* keep = new RemoveOption(
        dt(QStringLiteral("ライブラリから削除"), QStringLiteral("Remove from library")),
        dt(QStringLiteral("（ファイルは残します）"), QStringLiteral(" (keep the files)")),
        dt(QStringLiteral("元に戻すには、もう一度インポートしてください（再生回数は戻りません）"),
           one ? QStringLiteral("Import it again to bring it back (play counts are not restored).")
               : QStringLiteral(
                     "Import them again to bring them back (play counts are not restored).")),
        [this] { choose(false); });
    auto* trash = new RemoveOption(
        dt(QStringLiteral("ファイルも") + trashName() + QStringLiteral("に移動"),
           QStringLiteral("Also move ") +
               (one ? QStringLiteral("the file") : QStringLiteral("the files")) +
               QStringLiteral(" to the ") + trashName()),
        QString(),
        dt(trashName() + QStringLiteral("から元に戻せます"),
           QStringLiteral("You can restore ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
               QStringLiteral(" from the ") + trashName()),
        [this] { choose(true); });
    // choose() relies on this order: index 0 keeps the files, index 1 moves them to the Trash.
    _options = {keep, trash};
    lay->addWidget(keep);
    lay->addSpacing(8);
    lay->addWidget(trash);
    lay->addSpacing(12);
    const int n = static_cast<int>(_tracks.size());
    const QStringList texts = notes();
    // notes() returns only the texts that apply, without saying which is which, so the three
    // conditions here must match those in notes() in content and order. If they drift apart, a
    // text gets the wrong colours or the index runs past the list. With other computers and 2 of 5
    // songs excluded all three lines appear; with 5 of 5 only the second; without other computers
    // only the first.
    int i = 0;
    if (_excludedHere < n) lay->addWidget(noteLine(texts[i++], p.textDim, p.textDim));
    if (!_baseNames.isEmpty() && _excludedHere > 0) {
        lay->addWidget(noteLine(texts[i++], p.textDim, p.textDim));
    }
    if (!_baseNames.isEmpty() && _excludedHere < n) {
        lay->addWidget(noteLine(texts[i++], p.warn, p.text));
    }
    lay->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // The button callbacks hold a guarded pointer, so a press that arrives after the dialog has
    // gone does nothing.
    QPointer<RemoveDialog> self(this);
    // done() without a value leaves a null answer. That is how the caller tells Cancel from
    // keeping the files, which answers a real false.
    buttons->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                      [self] { if (self) self->done(); }));
    buttons->addWidget(new DeskButton(primaryLabel(), [self] { if (self) self->confirm(); }, {},
                                      true));
    lay->addLayout(buttons);
    // Starts on the option that keeps the files. This has to come after _options is filled, since
    // choose() reads both entries.
    choose(false);
}

// True when every song is already excluded from sync here while other computers are paired. The
// removal then concerns this computer alone, and title, button and notes change their wording
// together.
bool RemoveDialog::onlyHere() const {
    return !_baseNames.isEmpty() && _excludedHere == _tracks.size();
}

QString RemoveDialog::title() const {
    const int n = static_cast<int>(_tracks.size());
    if (onlyHere()) {
        if (n == 1) {
            return dt(QStringLiteral("この曲をこのパソコンから外しますか？"),
                      QStringLiteral("Remove this song from this PC?"));
        }
        return dt(QString::number(n) + QStringLiteral(" 曲をこのパソコンから外しますか？"),
                  QStringLiteral("Remove ") + enN(n, QStringLiteral("song")) +
                      QStringLiteral(" from this PC?"));
    }
    if (n == 1) {
        return dt(QStringLiteral("この曲を削除しますか？"), QStringLiteral("Remove this song?"));
    }
    return dt(QString::number(n) + QStringLiteral(" 曲を削除しますか？"),
              QStringLiteral("Remove ") + enN(n, QStringLiteral("song")) + QStringLiteral("?"));
}

QString RemoveDialog::primaryLabel() const {
    return onlyHere() ? dt(QStringLiteral("外す"), QStringLiteral("Remove from this PC"))
                      : dt(QStringLiteral("削除"), QStringLiteral("Remove"));
}

// Builds the notes from two facts: whether other computers are paired, and how many of the songs
// are excluded here. The constructor repeats the conditions to pick colours, so a change to one
// needs the same change in the other.
QStringList RemoveDialog::notes() const {
    const int n = static_cast<int>(_tracks.size());
    const bool one = n == 1;
    QStringList out;
    // Left out only when all the songs are excluded here, as then no song is removed anywhere
    // else.
    if (_excludedHere < n) {
        out.append(dt(QStringLiteral("ペアリング済みの端末に転送した曲も、次回の同期で削除されます"),
                      one ? QStringLiteral("Copies of this song sent to paired devices are "
                                           "removed at the next sync")
                          : QStringLiteral("Copies sent to paired devices are removed at the "
                                           "next sync")));
    }
    if (!_baseNames.isEmpty() && _excludedHere > 0) {
        if (onlyHere()) {
            out.append(dt(QStringLiteral("このパソコンからだけ削除します（ペアリング済みの端末には残ります）"),
                          QStringLiteral("Removed from this PC only (paired devices keep ") +
                              (one ? QStringLiteral("it") : QStringLiteral("them")) +
                              QStringLiteral(").")));
        } else {
            // Reached only for a part of the songs: with 2 of 5 excluded it reads "2 of them are
            // removed from this PC only."
            out.append(dt(QStringLiteral("このうち ") + QString::number(_excludedHere) +
                              QStringLiteral(" 曲は、このパソコンからだけ削除します"),
                          QString::number(_excludedHere) + QStringLiteral(" of them ") +
                              (_excludedHere == 1 ? QStringLiteral("is") : QStringLiteral("are")) +
                              QStringLiteral(" removed from this PC only.")));
        }
    }
    // Needs at least one song that is still in sync here. It names the paired computers and says
    // that the Trash choice reaches them too.
    if (!_baseNames.isEmpty() && _excludedHere < n) {
        out.append(dt(
            QStringLiteral("ペアリング済みの端末（") + _baseNames.join(QStringLiteral("・")) +
                QStringLiteral("）からも削除されます（「ファイルも") + trashName() +
                QStringLiteral("に移動」はその端末にも適用されます）。このパソコンだけから削除する"
                               "ときは、曲の一覧の見出しを右クリックして「このパソコン」の列を出し、"
                               "チェックを外してから削除してください"),
            QStringLiteral("Also removed from paired devices (") +
                _baseNames.join(QStringLiteral(", ")) +
                QStringLiteral("); moving files to the ") + trashName() +
                QStringLiteral(" applies there too. To remove songs from this PC only, right-click "
                               "the song list header, show the \"This PC\" column and uncheck "
                               "them first.")));
    }
    return out;
}

// Sets both options on each call, so the marks and the value that confirm() answers cannot
// disagree. The casts hold because the constructor puts nothing but RemoveOption objects in the
// list; the header keeps them as QWidget because the class is local to this source.
void RemoveDialog::choose(bool toTrash) {
    _toTrash = toTrash;
    static_cast<RemoveOption*>(_options[0])->setChosen(!toTrash);
    static_cast<RemoveOption*>(_options[1])->setChosen(toTrash);
}

// Replaces the base class's painting, which is not called, with the dimming fill over the dialog's
// whole area.
void RemoveDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), removeBarrier);
}

// The tracks are needed only while the texts are built, so a reference is enough and no copy is
// kept; the title is stored for title().
RemoveMissingDialog::RemoveMissingDialog(QWidget* context, const QList<Track>& tracks)
    : OverlayDialog(context) {
    setPanelWidth(440);
    const OrPalette& p = OrPalette::of(context);
    const int n = static_cast<int>(tracks.size());
    _title = n == 1 ? dt(QStringLiteral("この曲を削除しますか？"), QStringLiteral("Remove this song?"))
                    : dt(QString::number(n) + QStringLiteral(" 曲を削除しますか？"),
                         QStringLiteral("Remove ") + enN(n, QStringLiteral("song")) +
                             QStringLiteral("?"));
    auto* lay = panelLayout();
    lay->addWidget(styledLabel(_title, ds(17).withWeight(800), p.text, nullptr, true));
    lay->addWidget(styledLabel(removeSongListText(tracks), ds(12.5), p.textDim, nullptr, true));
    lay->addSpacing(12);
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new OrIcon(DeskIcons::info(), 15, p.warn, false), 0, Qt::AlignTop);
    row->addWidget(styledLabel(
                       dt(QStringLiteral("このパソコンに無い曲です。ペアリング済みの端末からも削除されます"
                                         "（スマホで追加した曲のファイルは残ります）"),
                          n == 1 ? QStringLiteral("This song is not on this PC. It is also removed "
                                                  "from your paired devices (if it was added on a "
                                                  "phone, its file is kept).")
                                 : QStringLiteral("These songs are not on this PC. They are also "
                                                  "removed from your paired devices (files of "
                                                  "songs added on a phone are kept).")),
                       ds(12.5).withHeight(1.5), p.text, nullptr, true),
                 1);
    lay->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPointer<RemoveMissingDialog> self(this);
    // Both buttons answer a bool here, so the caller has to test for true and not just for an
    // answer.
    buttons->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                      [self] { if (self) self->done(false); }));
    buttons->addWidget(new DeskButton(dt(QStringLiteral("削除"), QStringLiteral("Remove")),
                                      [self] { if (self) self->done(true); }, {}, true));
    lay->addLayout(buttons);
}

void RemoveMissingDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), removeBarrier);
}

namespace {

// The tracks come by value because they are used again after the wait, when the caller's list may
// be gone.
QCoro::Task<> confirmRemoveMissing(QWidget* context, QList<Track> tracks) {
    QPointer<QWidget> ctx(context);
    auto* dialog = new RemoveMissingDialog(context, tracks);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // Only a real true goes on: Cancel answers false, and closing without a value gives a null
    // answer that differs from true as well. The screen must also still exist.
    if (answer != QVariant(true) || !ctx) co_return;
    if (TableSync* sync = TableSync::current()) sync->forgetMissing(tracks);
    const int n = static_cast<int>(tracks.size());
    deskSnack(ctx, dt(QString::number(n) + QStringLiteral(" 曲を削除しました"),
                      QStringLiteral("Removed ") + enN(n, QStringLiteral("song"))));
}

// Moves each path on its own; answers the paths that moved.
QCoro::Task<QSet<QString>> recycleEach(QStringList paths) {
    QSet<QString> moved;
    // The hook is copied once for the whole run. Without one the set stays empty, which callers
    // read as "nothing moved".
    const auto recycle = LibraryHooks::get().recycle;
    if (!recycle) co_return moved;
    for (const QString& path : paths) {
        bool ok = false;
        // An exception counts as a failure of this one path, so the remaining files still get
        // their turn.
        try {
            auto moving = recycle(QStringList{path});
            ok = co_await std::move(moving);
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok) moved.insert(path);
    }
    co_return moved;
}

}  // namespace

// Returns at once for an empty list or no context, so the code below can count on at least one
// song. The list is a copy that lasts over all the waits.
QCoro::Task<> confirmRemoveTracks(QWidget* context, QList<Track> tracks) {
    if (tracks.isEmpty() || context == nullptr) co_return;
    int missing = 0;
    for (const Track& t : tracks) missing += isMissingTrack(t) ? 1 : 0;
    // The two kinds of song need different questions, so a selection must be all of one kind: 5
    // missing of 5 go to the other dialog, 2 of 5 end with the message below, and 0 of 5 go on.
    if (missing == tracks.size()) {
        auto asking = confirmRemoveMissing(context, tracks);
        co_await std::move(asking);
        co_return;
    }
    if (missing > 0) {
        deskSnack(context, dt(QStringLiteral("このパソコンに無い曲と、ある曲は、分けて選んで削除してください"),
                              QStringLiteral("Remove songs that are not on this PC separately "
                                             "from the others")));
        co_return;
    }
    QPointer<QWidget> ctx(context);
    // The services live as long as the window; keep them for the steps after the screen.
    auto* app = findScope<AppScope>(context);
    auto* desk = findScope<DeskScope>(context);
    QPointer<MediaLibrary> library(app != nullptr ? app->services()->library : nullptr);
    QPointer<Player> player(app != nullptr ? app->services()->player : nullptr);
    QPointer<DesktopPrefs> prefs(desk != nullptr ? desk->prefs() : nullptr);
    // Used only before the first wait. Later steps ask for the current sync again, as it may have
    // changed while the dialog was open.
    TableSync* syncNow = TableSync::current();
    const QStringList baseNames = baseNamesOf(syncNow);
    int excludedHere = 0;
    // Names exist only when there is a started sync, so this test also guards the pointer in the
    // loop. Without other computers the count stays 0.
    if (!baseNames.isEmpty()) {
        for (const Track& t : tracks) excludedHere += syncNow->keepsHere(t) == false ? 1 : 0;
    }

    auto* dialog = new RemoveDialog(context, tracks, baseNames, excludedHere);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // A null answer is Cancel; false is a valid answer and means that the files stay.
    if (answer.isNull() || !ctx) co_return;
    const bool toTrash = answer.toBool();

    QList<Track> removed = tracks;
    QStringList paths;
    for (const Track& t : tracks) paths.append(t.path);
    int failedFiles = 0;
    if (toTrash) {
        // Each file moves on its own, so a file in use keeps only its own song in the
        // library; the extra copies follow only the songs whose own file moved.
        auto movingSongs = recycleEach(paths);
        const QSet<QString> moved = co_await std::move(movingSongs);
        // From here on the list holds only songs whose own file moved. A song whose file stayed
        // must not be dropped from the queue or from sync.
        removed.clear();
        for (const Track& t : tracks) {
            if (moved.contains(t.path)) removed.append(t);
        }
        failedFiles = static_cast<int>(paths.size() - moved.size());
        // Nothing moved, so nothing else has been touched yet and the library can stay as it is. A
        // missing recycle hook ends here too.
        if (removed.isEmpty()) {
            if (ctx) {
                deskSnack(ctx, dt(trashName() +
                                      QStringLiteral("に移動できませんでした（ファイルが使用中など）"),
                                  QStringLiteral("Could not move ") +
                                      (paths.size() == 1 ? QStringLiteral("the file")
                                                         : QStringLiteral("the files")) +
                                      QStringLiteral(" to the ") + trashName()));
            }
            co_return;
        }
        // The paths are rebuilt from the moved songs, and the extra copies that moved are added,
        // so the queue is cleared of both.
        paths.clear();
        for (const Track& t : removed) paths.append(t.path);
        TableSync* sync = TableSync::current();
        const QStringList extra = sync != nullptr ? sync->extraFilesToTrash(removed) : QStringList();
        if (!extra.isEmpty()) {
            auto movingExtra = recycleEach(extra);
            const QSet<QString> extraMoved = co_await std::move(movingExtra);
            failedFiles += static_cast<int>(extra.size() - extraMoved.size());
            for (const QString& p : extra) {
                if (extraMoved.contains(p)) paths.append(p);
            }
        }
    } else if (prefs) {
        // The files stay on disk, so their paths are hidden; this happens before the reload below.
        prefs->hide(paths);
    }

    // From here on the removal finishes also when the screen has gone away: the files are
    // gone or hidden, so the queue, sync and the library must follow.
    if (player) {
        const auto current = player->current();
        // Only songs that really leave count: if a song's file could not be moved, it is not
        // paused here.
        QSet<QString> own;
        for (const Track& t : removed) own.insert(t.path);
        if (current && own.contains(current->path)) {
            auto pausing = player->pause();
            co_await std::move(pausing);
        }
    }
    if (player) {
        // Normalised keys let a queue entry match even if its path differs in slashes or case. The
        // lambda takes its own copy of the set.
        QSet<QString> keys;
        for (const QString& p : paths) keys.insert(normalised(p));
        auto dropping = player->removeWhere(
            [keys](const Track& t) { return keys.contains(normalised(t.path)); });
        co_await std::move(dropping);
    }
    // Gets the songs that were removed, not the whole selection, together with the choice about
    // the files.
    if (TableSync* sync = TableSync::current()) sync->forgetTracks(removed, toTrash);
    if (library) {
        auto reloading = library->reload();
        co_await std::move(reloading);
    }
    if (!ctx) co_return;
    const int n = static_cast<int>(removed.size());
    QString text;
    if (toTrash) {
        text = dt(QString::number(n) + QStringLiteral(" 曲を") + trashName() +
                      QStringLiteral("に移動しました"),
                  QStringLiteral("Moved ") + enN(n, QStringLiteral("song")) +
                      QStringLiteral(" to the ") + trashName());
        // Counts files, not songs, and includes extra copies. With 3 songs of which 2 moved, and 2
        // extra copies of which 1 moved, the text says 2 songs moved and 2 files could not be.
        if (failedFiles > 0) {
            text += dt(QStringLiteral("（") + QString::number(failedFiles) +
                           QStringLiteral(" 個のファイルは移動できませんでした）"),
                       QStringLiteral(" (could not move ") +
                           enN(failedFiles, QStringLiteral("file")) + QStringLiteral(")"));
        }
    } else {
        text = dt(QString::number(n) +
                      QStringLiteral(" 曲をライブラリから削除しました（ファイルは残っています）"),
                  QStringLiteral("Removed ") + enN(n, QStringLiteral("song")) +
                      QStringLiteral(" from the library (files kept)"));
    }
    deskSnack(ctx, text);
}

}  // namespace orlun
