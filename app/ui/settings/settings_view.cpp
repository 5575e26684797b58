/*
 * Shows the settings as one scrolling column of titled cards and replaces the whole column when a
 * watched store reports a change. Data goes round in a loop: build() reads the present values into
 * rows, a tap writes to a store or starts a detached task, and the store's change signal leads
 * back through rebuild() to a new build. The stores are looked up once in the constructor and may
 * be absent, so rows fall back to defaults and handlers test their weak pointers. Sync is reached
 * only through the shared hooks, which have to be installed before the view is constructed for its
 * change signal to be connected.
 */
#include "ui/settings/settings_view.h"
#include "ui/settings/update_feed_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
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
#include "widgets/styled_label.h"
#include "widgets/surface_card.h"
#include "widgets/overlay_dialog.h"
#include "core/path_key.h"
#include "library/receive_dir.h"
#include "ui/settings/excluded_picker.h"

namespace orlun {
namespace {

// The screen's texts wrap.
QLabel* label(const QString& s, const TextStyle& st, const QColor& c, QWidget* parent) {
    return styledLabel(s, st, c, parent, true);
}


// A plain container that becomes a button when given a tap. It serves for whole settings rows and,
// at a smaller fixed size, for the icon boxes in a music folder's row. The tap runs on the press
// of the left button, not on its release.
class Row : public QWidget {
public:
    Row(std::function<void()> tap, QWidget* parent) : QWidget(parent), _tap(std::move(tap)) {
        setMinimumHeight(48);
        // An empty tap keeps the normal cursor, so a row that does nothing does not look
        // clickable.
        if (_tap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _tap) _tap();
    }

private:
    std::function<void()> _tap;
};

// A small chip (12 pt): filled with the accent when selected.
class Chip : public QWidget {
public:
    Chip(QString text, bool selected, std::function<void()> tap, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _selected(selected), _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
        // Measured in the bold weight even when the chip is not selected, so a chip keeps its
        // width when the choice moves. The 24 leaves 12 on each side: a text 40 wide gives a chip
        // of 64 by 26.
        setFixedSize(int(textWidth(_text, ds(12).withWeight(700)) + 24), 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const OrPalette& pal = OrPalette::of(this);
        QPainterPath box;
        // The half-pixel inset keeps the 1-wide outline inside the widget and on whole pixels. The
        // radius 13 is half the height of 26, which makes the ends round.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        if (_selected) p.fillPath(box, pal.accent);
        else { p.setPen(QPen(pal.border, 1)); p.drawPath(box); }
        const QColor ink = _selected ? pal.accentInk : pal.text;
        paintText(p, QRectF(rect()), _text, ds(12).withWeight(_selected ? 700 : 400).withColor(ink), ink, Qt::AlignCenter);
    }
    void mousePressEvent(QMouseEvent*) override { if (_tap) _tap(); }

private:
    QString _text;
    bool _selected;
    std::function<void()> _tap;
};

}  // namespace

// One set for the whole process, created empty on first use and returned by reference so that it
// can be filled in place. A hook that nobody installed stays empty, so callers test a hook before
// they call it.
SettingsView::SyncHooks& SettingsView::syncHooks() {
    static SyncHooks hooks;
    return hooks;
}

// The 40 is the view's left and right margins of 20 each. A view 600 wide gives a column of 560,
// one 1000 wide stops at 720, and one 300 wide still gets 320, which is wider than the space left
// and makes the area scroll sideways.
double SettingsView::columnWidth(double width) { return std::clamp(width - 40, 320.0, 720.0); }

// Joins the folders in the given order, so two folders read as "A · B"; an empty list gets a text
// of its own instead of a blank description.
QString SettingsView::musicDirsText(const QStringList& dirs) {
    if (dirs.isEmpty()) return dt(QStringLiteral("まだありません"), QStringLiteral("None yet"));
    QStringList shown;
    for (const QString& d : dirs) shown << DeskOs::showPath(d);
    return shown.join(QStringLiteral(" · "));
}

// The two languages word zero differently because the row's titles do: the Japanese title names
// the excluded folders, so zero is "none", while the English one names the folders to include, so
// zero is "All". With 2 excluded, English reads "2 excluded".
QString SettingsView::excludedText(int n) {
    if (n > 0) return dt(QString::number(n) + QStringLiteral(" 個"), QString::number(n) + QStringLiteral(" excluded"));
    return dt(QStringLiteral("なし"), QStringLiteral("All"));
}

QString SettingsView::pairedText(int n) {
    return dt(QString::number(n) + QStringLiteral(" 台"), QString::number(n));
}

QString SettingsView::deviceNameText(const QString& name) {
    return name.isEmpty() ? dt(QStringLiteral("なし"), QStringLiteral("None")) : name;
}

QString SettingsView::keepSongsTitle(const QString& computer) {
    return dt(computer + QStringLiteral(" の曲もこのパソコンに置く"),
              QStringLiteral("Also keep ") + computer + QStringLiteral("'s songs on this PC"));
}

// The number is the total over the computers, not the share of the one in the row's title, which
// is why the text says so.
QString SettingsView::keepSongsText(int songs) {
    return dt(QStringLiteral("このパソコンに入る曲（全体）: ") + QString::number(songs) + QStringLiteral(" 曲"),
              QStringLiteral("Songs on this PC (total): ") + QString::number(songs));
}

// Describes the folder in use and, when a different one is stored, the folder that takes over
// later. With /a in use and nothing stored the text is just /a; with /b stored, a second line
// names /b as the folder from the next start. Before sync has started `inUse` means nothing and is
// not shown.
QString SettingsView::receiveDirText(bool started, const QString& inUse, const QString& stored) {
    if (!started) return dt(QStringLiteral("同期の準備中"), QStringLiteral("Starting sync"));
    QString text = DeskOs::showPath(inUse);
    // Both paths are normalised and compared by path key, so two spellings with the same key do
    // not produce a second line. An empty stored path means that no choice was made.
    if (!stored.isEmpty() && pathKey(FolderLibrary::norm(stored)) != pathKey(FolderLibrary::norm(inUse))) {
        text += QLatin1Char('\n') + dt(QStringLiteral("次に起動したときから: "), QStringLiteral("From the next start: ")) +
                DeskOs::showPath(stored);
    }
    return text;
}

QString SettingsView::licencesText() {
    QStringList lines;
    lines << QStringLiteral("Orlun Player ") + DeskOs::version() << QString();
    // qVersion() gives the version of the Qt library loaded at run time, which can differ from the
    // one the program was built with.
    lines << QStringLiteral("Qt ") + QString::fromLatin1(qVersion()) + QStringLiteral(" — GNU LGPL v3")
          << QStringLiteral("QCoro — MIT License")
          << QStringLiteral("SQLite — Public domain")
          << QStringLiteral("OpenSSL — Apache License 2.0")
          << QStringLiteral("TagLib — GNU LGPL v2.1 / Mozilla Public License 1.1")
          << QStringLiteral("FFmpeg — GNU LGPL v2.1 or later")
          << QStringLiteral("SDL2 — zlib License")
          << QStringLiteral("Boost.Beast — Boost Software License 1.0")
          << QStringLiteral("ZXing-C++ — Apache License 2.0")
          << QStringLiteral("Avahi — GNU LGPL v2.1 or later");
    return lines.join(QLatin1Char('\n'));
}

SettingsView::SettingsView(double width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    resize(int(width), 600);
    // A scope that is not found leaves its pointers unset; the rows then show default values and
    // their controls do nothing.
    if (auto* scope = findScope<AppScope>(this)) {
        _settings = scope->services()->settings;
        _library = scope->services()->library;
        _playlists = scope->services()->playlists;
    }
    if (auto* desk = findScope<DeskScope>(this)) {
        _desktop = desk->desktop();
        _folders = desk->folders();
        _prefs = desk->prefs();
    }
    QPointer<SettingsView> self(this);
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, and
    // this closure is a member of the view, which may be destroyed during the wait. QCoro starts a
    // task at once, so these three lambdas read `self` before their first co_await and use only
    // locals after it. Keep to that when changing them.
    confirmBroad = [self](QString path, bool forReceive) -> QCoro::Task<bool> {
        if (!self) co_return false;
        auto asking = confirmBroadMusicDir(self, path, forReceive);
        co_return co_await std::move(asking);
    };
    pickFolder = [self](QString title) -> QCoro::Task<std::optional<QString>> {
        QPointer<DesktopAdapter> desktop = self ? self->_desktop : nullptr;
        // Without a desktop adapter the result is the same as when no folder was chosen.
        if (!desktop) co_return std::nullopt;
        auto picking = desktop->pickFolder(std::move(title));
        co_return co_await std::move(picking);
    };
    confirmRemove = [self](QString dir) -> QCoro::Task<bool> {
        if (!self) co_return false;
        const QString shown = DeskOs::showPath(dir);
        DeskQuestion q;
        q.title = dt(QStringLiteral("音楽フォルダから削除しますか？"), QStringLiteral("Remove this music folder?"));
        q.body = dt(QStringLiteral("「") + shown +
                        QStringLiteral("」の曲はライブラリに表示されなくなり、他の端末にも送られなくなります。ファイルと他の端末の曲は削除されません。"),
                    QStringLiteral("Songs in \"") + shown +
                        QStringLiteral("\" leave your library and are no longer sent to other devices. Files and songs on other devices are kept."));
        q.cancel = dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel"));
        q.action = dt(QStringLiteral("削除"), QStringLiteral("Remove"));
        auto asking = askQuestion(self, q);
        const std::optional<bool> answer = co_await std::move(asking);
        // A question closed without an answer counts as no, so a folder is removed only after a
        // clear yes.
        co_return answer.value_or(false);
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 0);
    outer->addWidget(new MainHead(dt(QStringLiteral("設定"), QStringLiteral("Settings")), {}, {}, {}, this));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The area leaves the size of its content alone, so rebuild() and resizeEvent() have to set it
    // themselves.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll, 1);
    auto later = [self] { if (self) self->rebuild(); };
    if (_settings) connect(_settings, &Observable::changed, this, later);
    if (_prefs) connect(_prefs, &Observable::changed, this, later);
    if (_playlists) connect(_playlists, &Observable::changed, this, later);
    // Two tests, because the hook may not be installed and an installed one may return null once
    // the sync status is gone. The connection is made only here, so a notifier that appears later
    // is not followed.
    if (syncHooks().notifier) {
        if (Observable* sync = syncHooks().notifier()) connect(sync, &Observable::changed, this, later);
    }
    // Comes last, since it needs _scroll and reads the stores set above. As there is no content
    // yet, this call builds the column at once.
    rebuild();
}

void SettingsView::resizeEvent(QResizeEvent*) {
    // Fits the column to the new width without building it again. The content is absent until the
    // first build has finished, hence the test.
    if (auto* w = _scroll->widget()) w->resize(int(columnWidth(width())), w->sizeHint().height() + 30);
}

// Asks for a new column. Calls made while one is queued return at once, as the queued build reads
// the values when it runs and so picks up their changes too. The wait also protects the control
// that caused the change: replacing the content deletes the old rows, which must not happen while
// one of them is still inside its own click handler.
void SettingsView::rebuild() {
    if (_pending) return;
    _pending = true;
    QPointer<SettingsView> self(this);
    // Changes arrive in bursts (one control may write several values): build once.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the build, so a change reported from here on queues another one and is
        // not lost.
        self->_pending = false;
        QWidget* content = self->build();
        content->resize(int(columnWidth(self->width())), content->sizeHint().height() + 30);
        // QScrollArea takes ownership of the new content and deletes the old. Code that waits or
        // runs later must therefore hold on to the view or a store, not to a row or one of its
        // controls.
        self->_scroll->setWidget(content);
    });
    // On the first call there is nothing to show yet, so the column is built here without waiting
    // for the event loop.
    if (!_scroll->widget()) {
        _pending = false;
        QWidget* content = build();
        content->resize(int(columnWidth(width())), content->sizeHint().height() + 30);
        _scroll->setWidget(content);
        // The timer started above is still queued, so the flag goes back up until it fires. The
        // first call thus leads to two builds: this one, and one from the event loop that picks up
        // changes made in between.
        _pending = true;
    }
}

// The screen's column of titled cards of rows, while it is built.
struct SettingsView::Form {
    // The content starts without a parent: build() returns it and the scroll area takes it over.
    // Members are initialised in the order of their declaration, so `content` has to stay declared
    // before `col`, whose layout is created on it.
    explicit Form(const OrPalette& palette) : pal(palette), content(new QWidget()), col(new QVBoxLayout(content)) {
        content->setObjectName(QStringLiteral("settingsContent"));
        col->setContentsMargins(0, 0, 0, 30);
        col->setSpacing(0);
    }

    // A titled card; the rows that follow go into it.
    void section(const QString& title) {
        col->addSpacing(18);
        col->addWidget(label(title, ds(12).withWeight(700), pal.textDim, content));
        col->addSpacing(6);
        // Replaces the target of row(). The earlier card is complete and stays in the column;
        // before the first section() both pointers are null and row() must not be called.
        card = new SurfaceCard(content);
        cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->setSpacing(0);
        col->addWidget(card);
    }

    // A row of the present card, below a rule after the first: an optional lead, the title
    // over the description, an optional trail; `tap` makes the whole row a button.
    QWidget* row(const QString& title, const QString& desc, QWidget* lead, QWidget* trail,
                 std::function<void()> tap) {
        // The rule is drawn above a row when the card already holds something, so three rows get
        // two rules and no line hangs at the bottom. Other content counts as well: the logo in the
        // last card gives the first row below it a rule.
        if (cardLayout->count() > 0) {
            auto* line = new QWidget(card);
            line->setFixedHeight(1);
            // A plain QWidget paints its Window colour only with this on; without it the line
            // would be invisible.
            line->setAutoFillBackground(true);
            QPalette lp = line->palette();
            lp.setColor(QPalette::Window, pal.border);
            line->setPalette(lp);
            cardLayout->addWidget(line);
        }
        auto* r = new Row(std::move(tap), card);
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(14, 8, 14, 8);
        if (lead) {
            // Leads and trails are made without a parent, and from here the row owns them. A
            // control handed to row() must not be deleted or reused by the caller.
            lead->setParent(r);
            h->addWidget(lead);
            h->addSpacing(12);
        }
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(label(title, ds(13), pal.text, r));
        if (!desc.isEmpty()) texts->addWidget(label(desc, ds(11.5), pal.textDim, r));
        // The stretch gives the texts the spare width, which pushes the trail to the right edge.
        h->addLayout(texts, 1);
        if (trail) {
            trail->setParent(r);
            h->addSpacing(12);
            h->addWidget(trail);
        }
        cardLayout->addWidget(r);
        // Returned so that the caller can put an object name or a property on the row; the card
        // owns it.
        return r;
    }

    // The trail of a row that leads on: an optional value and an arrow.
    QWidget* go(const QString& value) const {
        // An empty value leaves just the arrow, as in go({}).
        auto* w = new QWidget();
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        if (!value.isEmpty()) h->addWidget(label(value, ds(12.5), pal.textDim, w));
        h->addWidget(new OrIcon(DeskIcons::right(), 13, pal.textDim, false, w));
        return w;
    }

    // The trail of a choice: one chip per option, the chosen one filled.
    static QWidget* chips(QList<std::tuple<QString, bool, std::function<void()>>> items) {
        auto* w = new QWidget();
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // A chip does not switch itself: its tap writes the setting, and the rebuild that follows
        // paints the new choice. The `on` flags are therefore only a picture of the values at
        // build time.
        for (auto& [text, on, tap] : items) h->addWidget(new Chip(text, on, tap, w));
        return w;
    }

    static QWidget* sw(bool on, std::function<void(bool)> change) { return new DeskSwitch(on, std::move(change)); }

    const OrPalette& pal;
    QWidget* content;
    QVBoxLayout* col;
    QWidget* card = nullptr;
    QVBoxLayout* cardLayout = nullptr;
};

// The order of these calls is the order of the cards on the screen. The form lives only until this
// returns, so handlers made in the sections capture weak pointers and copied values, not the form.
QWidget* SettingsView::build() {
    Form form(OrPalette::of(this));
    addLibrarySection(form);
    addPlaylistsSection(form);
    addStartupSection(form);
    addAppearanceSection(form);
    addLanguageSection(form);
    addSyncSection(form);
    addAboutSection(form);
    // Takes up leftover height, so the cards keep their natural size and stay at the top.
    form.col->addStretch(1);
    return form.content;
}

void SettingsView::addLibrarySection(Form& form) {
    QPointer<SettingsView> self(this);
    form.section(dt(QStringLiteral("ライブラリ"), QStringLiteral("Library")));
    const QStringList dirs = _folders ? _folders->musicDirs() : QStringList{};
    form.row(dt(QStringLiteral("音楽フォルダ"), QStringLiteral("Music folders")), musicDirsText(dirs),
             new OrIcon(DeskIcons::folder(), 16, form.pal.text, false),
             new SmallButton(dt(QStringLiteral("追加"), QStringLiteral("Add")), DeskIcons::plus(), {},
                             [self](QPointF) { if (self) startDetached(self->addFolder()); }),
             {});
    for (const QString& dir : dirs) addMusicDirRow(form, dir);
    // Counts the stored entries; the folders on disk are not looked at here.
    const int excluded = _prefs ? int(_prefs->excludedDirs().size()) : 0;
    form.row(dt(QStringLiteral("除外するフォルダ"), QStringLiteral("Folders to include")),
             dt(QStringLiteral("除外したフォルダの曲はライブラリに表示しません（ファイルは削除しません）"),
                QStringLiteral("Songs in excluded folders are hidden (files are kept)")),
             nullptr, form.go(excludedText(excluded)), [self] { if (self) startDetached(self->pickExcluded()); });
    // Three values match a chip: the empty text asks each time, "add" adds the folder and "skip"
    // does not. Another stored value would leave the three chips unfilled.
    const QString drop = _prefs ? _prefs->dropFolder() : QString();
    QPointer<DesktopPrefs> prefs = _prefs;
    form.row(dt(QStringLiteral("フォルダをドロップしたとき"), QStringLiteral("When a folder is dropped")),
             dt(QStringLiteral("ウィンドウにフォルダをドロップしたときの動作"), QStringLiteral("Whether to add a dropped folder to your music folders")),
             nullptr,
             Form::chips({{dt(QStringLiteral("毎回確認"), QStringLiteral("Ask")), drop.isEmpty(), [prefs] { if (prefs) prefs->setDropFolder(QString()); }},
                          {dt(QStringLiteral("追加"), QStringLiteral("Add")), drop == QLatin1String("add"), [prefs] { if (prefs) prefs->setDropFolder(QStringLiteral("add")); }},
                          {dt(QStringLiteral("追加しない"), QStringLiteral("Don't add")), drop == QLatin1String("skip"), [prefs] { if (prefs) prefs->setDropFolder(QStringLiteral("skip")); }}}),
             {});
    form.row(dt(QStringLiteral("音楽フォルダを監視"), QStringLiteral("Watch folders for changes")),
             dt(QStringLiteral("曲を追加すると、すぐにライブラリと同期に反映されます"), QStringLiteral("New songs appear right away and are synced")),
             nullptr, Form::sw(_prefs && _prefs->watchFolders(), [prefs](bool on) { if (prefs) prefs->setWatchFolders(on); }), {});
    addReceiveDirRow(form);
}

// Adds one row for a music folder, with an icon that shows it in the file manager and one that
// takes it off the list. The row as a whole has no tap, so a press on the path does nothing.
void SettingsView::addMusicDirRow(Form& form, const QString& dir) {
    QPointer<SettingsView> self(this);
    auto* tools = new QWidget();
    auto* th = new QHBoxLayout(tools);
    th->setContentsMargins(0, 0, 0, 0);
    auto* open = new OrIcon(DeskIcons::open(), 15, form.pal.textDim, false, tools);
    open->setToolTip(dt(QStringLiteral("ファイルマネージャで表示"), QStringLiteral("Show in file manager")));
    open->setCursor(Qt::PointingHandCursor);
    auto* remove = new OrIcon(DeskIcons::x(), 15, form.pal.textDim, false, tools);
    remove->setToolTip(dt(QStringLiteral("音楽フォルダから削除（ファイルは削除しません）"),
                          QStringLiteral("Remove from music folders (files are kept)")));
    remove->setCursor(Qt::PointingHandCursor);
    th->addWidget(open);
    th->addSpacing(8);
    th->addWidget(remove);
    auto* lead = new QWidget();
    // A blank lead as wide as the 16-pixel folder icon of the row above, so that the path lines up
    // with that row's title.
    lead->setFixedWidth(16);
    QWidget* r = form.row(DeskOs::showPath(dir), {}, lead, tools, {});
    // The row shows the path in its display form, so the real path is kept here as a property.
    r->setProperty("folder", dir);
    // The two icons take clicks of their own: each moves into a tappable box of its size.
    auto* openRow = new Row([dir] { startDetached([](QString d) -> QCoro::Task<> {
                                 try { auto revealing = DeskOs::reveal(d, true); co_await std::move(revealing); } catch (...) {}
                             }(dir)); }, tools);
    // The constructor of Row sets a minimum height of 48, far too tall for a box around a 15-pixel
    // icon.
    openRow->setMinimumHeight(0);
    auto* removeRow = new Row([self, dir] { if (self) startDetached(self->removeFolder(dir)); }, tools);
    removeRow->setMinimumHeight(0);
    // With both icons taken out the layout holds only the gap of 8. Inserting one box at index 0
    // and appending the other gives open, gap, remove, in the same order as before.
    th->removeWidget(open);
    th->removeWidget(remove);
    open->setParent(openRow);
    remove->setParent(removeRow);
    openRow->setFixedSize(15, 15);
    removeRow->setFixedSize(15, 15);
    th->insertWidget(0, openRow);
    th->addWidget(removeRow);
}

void SettingsView::addReceiveDirRow(Form& form) {
    QPointer<SettingsView> self(this);
    // The folder in use is known, and can be changed or opened, once the sync base runs.
    const bool syncStarted = syncHooks().started && syncHooks().started();
    // Stays empty until sync runs; receiveDirText() then ignores it and shows its waiting text.
    const QString inUse = syncStarted && syncHooks().receiveDir ? syncHooks().receiveDir() : QString();
    QWidget* receiveTools = nullptr;
    if (syncStarted) {
        receiveTools = new QWidget();
        auto* rh = new QHBoxLayout(receiveTools);
        rh->setContentsMargins(0, 0, 0, 0);
        auto* change = new SmallButton(dt(QStringLiteral("変更"), QStringLiteral("Change")), {}, {},
                                       [self](QPointF) { if (self) startDetached(self->changeReceiveDir()); });
        change->setObjectName(QStringLiteral("receiveChange"));
        rh->addWidget(change);
        rh->addSpacing(8);
        rh->addWidget(form.go(dt(QStringLiteral("開く"), QStringLiteral("Open"))));
    }
    // Before sync runs the row has no trail and an empty tap, so it is only text. Afterwards a
    // press on the row opens the folder, while the button in the trail changes it. The stored
    // folder is passed beside the one in use so that a pending change can be shown.
    QWidget* receiveRow = form.row(dt(QStringLiteral("他の端末から受け取った曲の保存先"), QStringLiteral("Where songs from other devices go")),
        receiveDirText(syncStarted, inUse, _prefs ? _prefs->receiveDir() : QString()), nullptr, receiveTools,
        syncStarted ? std::function<void()>([self] { if (self) startDetached(self->openReceiveDir()); }) : std::function<void()>());
    receiveRow->setObjectName(QStringLiteral("receiveRow"));
}

void SettingsView::addPlaylistsSection(Form& form) {
    QPointer<SettingsView> self(this);
    QPointer<DesktopPrefs> prefs = _prefs;
    const QStringList dirs = _folders ? _folders->musicDirs() : QStringList{};
    form.section(dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists")));
    // The description names the folder that playlistDir() gives for the present music folders,
    // worked out anew in each build.
    form.row(dt(QStringLiteral("m3u8 を自動でエクスポート"), QStringLiteral("Export m3u8")),
             DeskOs::showPath(playlistDir(dirs, DeskOs::defaultMusicDir())) +
                 dt(QStringLiteral(" · プレイリストを変更するたびにエクスポートします"), QStringLiteral(" · Written each time a playlist changes")),
             nullptr, Form::sw(_prefs && _prefs->autoExportM3u(), [prefs](bool on) { if (prefs) prefs->setAutoExportM3u(on); }), {});
    form.row(dt(QStringLiteral("m3u8 をインポート"), QStringLiteral("Import m3u8")), {}, nullptr, form.go({}),
             [self] { if (self) startDetached(self->importM3u()); });
}

void SettingsView::addStartupSection(Form& form) {
    QPointer<SettingsView> self(this);
    QPointer<DesktopPrefs> prefs = _prefs;
    QPointer<AppSettings> settings = _settings;
    form.section(dt(QStringLiteral("起動とバックグラウンド"), QStringLiteral("Startup and tray")));
    form.row(dt(QStringLiteral("ログイン時に開く"), QStringLiteral("Open at login")), DeskOs::startAtLoginDesc(), nullptr,
             Form::sw(_prefs && _prefs->startAtLogin(), [self, prefs](bool on) {
                 if (!prefs) return;
                 // The weak pointers and the value are passed as parameters because a coroutine
                 // copies its parameters into its frame. Captures would stay in the temporary
                 // lambda, which is gone by the time the wait ends.
                 startDetached([](QPointer<SettingsView> self, QPointer<DesktopPrefs> prefs, bool on) -> QCoro::Task<> {
                     auto setting = prefs->setStartAtLogin(on);
                     const bool ok = co_await std::move(setting);
                     if (!ok && self) deskSnack(self, dt(QStringLiteral("変更できませんでした"), QStringLiteral("Could not change this setting")));
                     // Runs after success and failure alike. The switch may already show the
                     // wanted state, so after a failure the new build puts it back to the stored
                     // one.
                     if (self) self->rebuild();
                 }(self, prefs, on));
             }),
             {});
    form.row(dt(QStringLiteral("閉じても") + DeskOs::trayPlace() + QStringLiteral("で実行を続ける"),
                QStringLiteral("Keep running in the ") + DeskOs::trayPlace() + QStringLiteral(" when closed")),
             dt(QStringLiteral("オフにすると、ウィンドウを閉じたときに終了し、他の端末と同期できなくなります"),
                QStringLiteral("If off, closing the window quits Orlun Player and other devices can no longer sync.")),
             nullptr, Form::sw(_prefs && _prefs->closeToTray(), [prefs](bool on) { if (prefs) prefs->setCloseToTray(on); }), {});
    // The setting has its own enum, and a value other than `off` shows as on; the switch itself
    // hands over just a bool.
    form.row(dt(QStringLiteral("再生中は画面をオフにしない"), QStringLiteral("Keep the screen on while playing")), {}, nullptr,
             Form::sw(_settings && _settings->keepScreen() != KeepScreen::off, [settings](bool on) { if (settings) settings->setKeepScreenOn(on); }), {});
}

void SettingsView::addAppearanceSection(Form& form) {
    QPointer<SettingsView> self(this);
    QPointer<AppSettings> settings = _settings;
    form.section(dt(QStringLiteral("見た目"), QStringLiteral("Appearance")));
    // Without settings the theme counts as following the system, so one chip is still filled.
    const ThemeMode mode = _settings ? _settings->themeMode() : ThemeMode::system;
    form.row(dt(QStringLiteral("テーマ"), QStringLiteral("Theme")), {}, nullptr,
             Form::chips({{dt(QStringLiteral("ライト"), QStringLiteral("Light")), mode == ThemeMode::light, [settings] { if (settings) settings->setThemeMode(ThemeMode::light); }},
                          {dt(QStringLiteral("ダーク"), QStringLiteral("Dark")), mode == ThemeMode::dark, [settings] { if (settings) settings->setThemeMode(ThemeMode::dark); }},
                          {DeskOs::matchSystem(), mode == ThemeMode::system, [settings] { if (settings) settings->setThemeMode(ThemeMode::system); }}}),
             {});
    // Leads to another section of the app. The navigation scope is looked up when the row is
    // tapped, and if the view or the scope is not there the tap does nothing.
    form.row(dt(QStringLiteral("再生画面のデザイン"), QStringLiteral("Player design")),
             dt(QStringLiteral("プレーヤー・光とボタンの色・走る動物"), QStringLiteral("Player, glow and button colors, animal")), nullptr, form.go({}),
             [self] { if (auto* nav = self ? findScope<DeskNavScope>(self) : nullptr) nav->nav()->go(DeskSection::design); });
}

void SettingsView::addLanguageSection(Form& form) {
    QPointer<SettingsView> self(this);
    QPointer<AppSettings> settings = _settings;
    form.section(dt(QStringLiteral("言語"), QStringLiteral("Language")));
    const AppLang lang = _settings ? _settings->lang() : AppLang::system;
    // The two languages are named in their own script whatever language is in use, so a reader can
    // find the right one even on a screen they cannot read. A value that is neither of them shows
    // as following the system.
    const QString langName = lang == AppLang::ja ? QStringLiteral("日本語")
                             : lang == AppLang::en ? QStringLiteral("English") : DeskOs::matchSystem();
    // The button only opens a menu at the point it is given; the choice is written by the entry
    // picked there. The rows' texts are made during a build, so they change language with the next
    // one.
    auto* langButton = new SmallButtonLike(langName, [self, settings](QPointF at) {
        if (!self) return;
        showDeskMenu(self, at,
                     {DeskMenuItem::entry(DeskOs::matchSystem(), [settings] { if (settings) settings->setLang(AppLang::system); }),
                      DeskMenuItem::entry(QStringLiteral("日本語"), [settings] { if (settings) settings->setLang(AppLang::ja); }),
                      DeskMenuItem::entry(QStringLiteral("English"), [settings] { if (settings) settings->setLang(AppLang::en); })});
    });
    form.row(dt(QStringLiteral("言語"), QStringLiteral("Language")), {}, nullptr, langButton, {});
}

void SettingsView::addSyncSection(Form& form) {
    QPointer<SettingsView> self(this);
    form.section(dt(QStringLiteral("同期"), QStringLiteral("Sync")));
    const SyncHooks& sync = syncHooks();
    const bool syncStarted = sync.started && sync.started();
    // The hook is asked only once sync has started; until then the row shows 0.
    const int paired = syncStarted && sync.pairedCount ? sync.pairedCount() : 0;
    form.row(dt(QStringLiteral("ペアリング済"), QStringLiteral("Paired")), {}, new OrIcon(DeskIcons::phone(), 16, form.pal.text, false),
             form.go(pairedText(paired)), [self] { if (auto* nav = self ? findScope<DeskNavScope>(self) : nullptr) nav->nav()->go(DeskSection::sync); })
        ->setObjectName(QStringLiteral("pairedRow"));
    // This computer's name and the computers whose songs it keeps need the running sync base.
    if (!syncStarted) return;
    form.row(dt(QStringLiteral("このパソコンの名前"), QStringLiteral("This PC's name")),
             dt(QStringLiteral("ペアリング済みの端末の画面に表示されます"), QStringLiteral("Shown on your paired devices")), nullptr,
             form.go(deviceNameText(sync.deviceName ? sync.deviceName() : QString())),
             [self] { if (self) startDetached(self->editPcName()); })
        ->setObjectName(QStringLiteral("pcNameRow"));
    const QList<SyncComputer> computers = sync.computers ? sync.computers() : QList<SyncComputer>{};
    // The total is fetched once and shown in each computer's row, and it is not asked for when
    // there is no computer to show.
    const int wanted = computers.isEmpty() || !sync.wantedCount ? 0 : sync.wantedCount();
    for (const SyncComputer& computer : computers) {
        // Copied because the handler outlives the list of computers, which ends with this method.
        const QString id = computer.id;
        // The handler fetches the hooks again when it runs, so it uses those installed at that
        // moment, and it passes the computer's id because names need not be unique.
        auto* toggle = Form::sw(computer.keeps, [id](bool on) {
            if (syncHooks().chooseFiles) syncHooks().chooseFiles(id, on);
        });
        form.row(keepSongsTitle(computer.name), keepSongsText(wanted), nullptr, toggle, {})->setProperty("computer", id);
    }
}

void SettingsView::addAboutSection(Form& form) {
    QPointer<SettingsView> self(this);
    QPointer<DesktopPrefs> prefs = _prefs;
    form.section(dt(QStringLiteral("このアプリについて"), QStringLiteral("About")));
    auto* logoBox = new QWidget(form.card);
    auto* lh = new QHBoxLayout(logoBox);
    lh->setContentsMargins(0, 20, 0, 20);
    lh->addStretch(1);
    lh->addWidget(new LogoView(150, logoBox));
    lh->addStretch(1);
    // Put straight into the card without row(), so the logo has no title and no tap.
    form.cardLayout->addWidget(logoBox);
    // This label is made without a parent, since the row that will own it does not exist yet.
    form.row(dt(QStringLiteral("バージョン"), QStringLiteral("Version")), {}, nullptr,
             label(DeskOs::version(), ds(12.5), form.pal.textDim, nullptr), {});
    // The update rows show only where the build checks for updates at all.
    if (_prefs && _prefs->autoUpdate()) {
        // The outer test asks whether the setting exists, and the dereference reads its value. A
        // setting that exists but is false thus still shows these rows, with the switch off.
        form.row(dt(QStringLiteral("新しい版を自動で確認"), QStringLiteral("Check for new versions automatically")),
                 dt(QStringLiteral("1 日に 1 回、配布元のサイトに新しい版があるか確認します"),
                    QStringLiteral("Once a day, asks the maker's web site whether a new version is out")),
                 nullptr, Form::sw(*_prefs->autoUpdate(), [prefs](bool on) { if (prefs) startDetached(prefs->setAutoUpdate(on)); }), {});
        form.row(dt(QStringLiteral("今すぐ確認"), QStringLiteral("Check now")), {}, nullptr, form.go({}),
                 [prefs] { if (prefs) startDetached(prefs->checkUpdateNow()); });
        // With no feed address stored, the description is made from an empty text.
        form.row(updateFeedTitle(), updateFeedDescription(_prefs->updateFeed().value_or(QString())), nullptr, form.go({}),
                 [self, prefs] { if (self) startDetached(editUpdateFeed(self, prefs)); })
            ->setObjectName(QStringLiteral("updateFeedRow"));
    }
    // A failure to open the browser is ignored. The catch matters because this runs inside a Qt
    // event handler, and an exception must not pass through Qt's event loop.
    form.row(dt(QStringLiteral("プライバシーポリシー"), QStringLiteral("Privacy policy")), {}, nullptr, form.go({}), [] {
        try { DeskOs::openUrl(DeskOs::privacyUrl()); } catch (...) {}
    });
    form.row(dt(QStringLiteral("オープンソース ライセンス"), QStringLiteral("Open-source licenses")), {}, nullptr, form.go({}),
             [self] { if (self) self->showLicences(); });
}

}  // namespace orlun
