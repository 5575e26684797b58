/*
 * Builds the song list screen and keeps it current. Nearly all state flows through rebuild(),
 * which reads the search text, the library's tracks, the missing tracks and the play counts, sorts
 * and filters them, then hands the result to the heading, the buttons and the table. Library,
 * preference, navigation and sync changes are connected straight to it, while controller changes
 * reach it only when the order differs from the last build. Lists derived from the rows are cached
 * until the next rebuild, so a reference to one must not be kept across it.
 */
#include "ui/library/songs_view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/desktop_prefs.h"
#include "widgets/accent_colors.h"
#include "widgets/app_scope.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_scope.h"
#include "widgets/desk_search_box.h"
#include "widgets/desk_text.h"
#include "widgets/main_head.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/columns_button.h"
#include "ui/library/loading_walk.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/sort_button.h"
#include "ui/library/table_sync.h"

namespace orlun {

namespace {

// The "show songs that are not on this PC" row: a check box, the label and the count.
class MissingRow : public QWidget {
public:
    // The row stores no state of its own: each paint asks `on` and `count` again, so the owner
    // must call update() when their answers change. Both are called unchecked and must be set;
    // only `flip` may be empty.
    MissingRow(std::function<bool()> on, std::function<QString()> count, std::function<void()> flip)
        : _on(std::move(on)), _count(std::move(count)), _flip(std::move(flip)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _flip) _flip();
    }
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = _on();
        // The box is centred in the 28 pixel row: 5.5 above, 17 for the box, 5.5 below.
        const QRectF box(7.5, 5.5, 17, 17);
        QPainterPath path;
        // The inset is half the 1.5 pen width, so the outline's outer edge lands on the box edge
        // instead of spilling over it.
        path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        if (on) painter.fillPath(path, p.accent);
        painter.setPen(QPen(on ? p.accent : p.textDim, 1.5));
        painter.drawPath(path);
        if (on) {
            painter.save();
            // A 12 pixel icon in a 17 pixel box leaves 5, hence 2.5 on each side.
            painter.translate(box.left() + 2.5, box.top() + 2.5);
            IconPainter{DeskIcons::check(), 12, p.accentInk}.paint(painter);
            painter.restore();
        }
        const QString label = dt(QStringLiteral("このパソコンに無い曲を表示"),
                                 QStringLiteral("Show songs that are not on this PC"));
        // The returned label width places the count: a label 200 wide starts the count at 32 + 200
        // + 6 = 238.
        const double w = paintText(painter, QRectF(32, 0, width() - 32, height()), label,
                                   ds(12).withColor(p.text), p.text);
        const QString count = _count();
        if (!count.isEmpty()) {
            paintText(painter, QRectF(32 + w + 6, 0, width(), height()), count,
                      ds(12).withColor(p.textDim), p.textDim);
        }
    }

private:
    std::function<bool()> _on;
    std::function<QString()> _count;
    std::function<void()> _flip;
};

}  // namespace

SongsView::SongsView(double width, QWidget* parent) : QWidget(parent), _width(width) {
    // The scopes are looked up from this widget, so the parent has to be passed to QWidget first.
    // A scope that is not found leaves its pointer null, and later uses check for that.
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    if (auto* desk = findScope<DeskScope>(this)) {
        _prefs = desk->prefs();
        _folders = desk->folders();
    }
    if (findScope<DeskNavScope>(this) != nullptr) _nav = &DeskNavScope::read(this);
    _controller = new SongTableController(_prefs, QStringLiteral("songs"), SongCol::artist, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _playAll = new DeskButton(dt(QStringLiteral("すべて再生"), QStringLiteral("Play all")), {},
                              DeskIcons::play(), true, true, playAccentOf(this));
    _shuffle = new DeskButton(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")), {},
                              DeskIcons::shuffle(), false, true);
    QList<QWidget*> right;
    if (_nav != nullptr) {
        // The box takes 22% of the window within limits: 1000 gives 220, 700 gives 180 (not 154)
        // and 2000 gives 320 (not 440).
        right.append(new DeskSearchBox(*_nav, std::clamp(0.22 * width, 180.0, 320.0)));
    }
    right.append(new SortButton(_controller, false));
    _columns = new ColumnsButton(_controller, width);
    right.append(_columns);
    _head = new MainHead(QString(), QString(), {_playAll, _shuffle}, right);
    layout->addWidget(_head);
    _missingRow = new MissingRow(
        [this] { return _prefs && _prefs->showMissing(); }, [this] { return missingCountText(); },
        [this] {
            // A click before the preferences are loaded does nothing. Otherwise it only writes the
            // preference; the list follows through the preferences' change signal connected below.
            if (_prefs && _prefs->isLoaded()) _prefs->setShowMissing(!_prefs->showMissing());
        });
    layout->addWidget(_missingRow);
    _stack = new QStackedLayout;
    SongTableParams params;
    params.controller = _controller;
    params.ordered = true;
    params.width = width;
    _table = new SongTable(params);
    _loading = new LoadingWalk(_folders);
    _stack->addWidget(_table);
    _stack->addWidget(_loading);
    layout->addLayout(_stack, 1);

    // The controller also tells of selection changes; only a new order needs a rebuild.
    connect(_controller, &Observable::changed, this, [this] {
        // `_builtSort` and `_builtAscending` hold the order of the rows now on screen, so a mere
        // selection change compares equal and costs no rebuild.
        if (_controller->sort() != _builtSort || _controller->ascending() != _builtAscending) {
            rebuild();
        }
    });
    if (_library) connect(_library, &Observable::changed, this, &SongsView::rebuild);
    if (_prefs) connect(_prefs, &Observable::changed, this, &SongsView::rebuild);
    if (_nav != nullptr) connect(_nav, &Observable::changed, this, &SongsView::rebuild);
    if (TableSync* sync = TableSync::current()) {
        connect(sync, &Observable::changed, this, &SongsView::rebuild);
    }
    // The first fill has to come last, because rebuild() uses the heading, both buttons, the
    // missing row, the table and the stack without null checks.
    rebuild();
}

void SongsView::setWindowWidth(double width) {
    _width = width;
    _columns->setWindowWidth(width);
    _table->setWindowWidth(width);
}

// Only the window width matters here. An unchanged width is dropped, so the table and the columns
// button are not told again.
void SongsView::followWidths(double, double windowWidth) {
    if (windowWidth != _width) setWindowWidth(windowWidth);
}

QString SongsView::playLabel() const {
    return searching() ? QStringLiteral("検索から再生") : QStringLiteral("曲から再生");
}

QString SongsView::playName() const {
    return searching() ? _query : QStringLiteral("すべての曲");
}

// Counts all missing songs, not just those matching the search. The result is empty when the
// preference is off or nothing is missing, and the row then paints no count.
QString SongsView::missingCountText() const {
    if (_missing.isEmpty()) return {};
    return dt(QStringLiteral("（") + countText(_missing.size()) + QStringLiteral(" 曲）"),
              QStringLiteral("(") + countText(_missing.size()) + QStringLiteral(")"));
}

void SongsView::rebuild() {
    const TableSync* sync = TableSync::current();
    const bool started = sync != nullptr && sync->started();
    // Trimming makes a query of spaces alone count as no search. This must be set before the
    // labels and titles below, since searching() reads it.
    _query = _nav != nullptr ? _nav->query().trimmed() : QString();
    _missing = started && _prefs && _prefs->showMissing() ? sync->missingTracks() : QList<Track>();
    const QList<Track> visible = _library ? _library->tracks() : QList<Track>();
    auto playsOf = [sync](const Track& t) -> std::optional<int> {
        return sync != nullptr ? sync->playCountOf(t) : std::nullopt;
    };
    // The whole list is sorted once per sort, song list and play counts; a search filters
    // the sorted list, which keeps its order, so a keystroke never sorts.
    const QList<Track> all = _controller->sorted(_filter.join(visible, _missing), playsOf,
                                                 sync != nullptr ? sync->playsVersion() : 0);
    // Recorded right after sorting, so the controller's change handler compares against what the
    // rows really use.
    _builtSort = _controller->sort();
    _builtAscending = _controller->ascending();
    _shown = _filter.rows(all, _query);
    // Both lists derive from `_shown` and `_missing`, so they are dropped together; shown() and
    // playable() refill them on demand.
    _shownList.reset();
    _playableList.reset();
    _head->setTitle(searching() ? dt(QStringLiteral("「") + _query + QStringLiteral("」の結果"),
                                     QStringLiteral("Results for \"") + _query + QStringLiteral("\""))
                                : dt(QStringLiteral("曲"), QStringLiteral("Songs")));
    QString subtitle = songsText(_shown.size());
    if (searching()) {
        subtitle += QStringLiteral(" · ") + dt(QStringLiteral("曲名・アーティスト・アルバムを検索"),
                                               QStringLiteral("in titles, artists and albums"));
    }
    _head->setSubtitle(subtitle);
    // A sorted list holds its missing songs last, so something plays when the first does.
    const bool canPlay = !_shown.isEmpty() && !isMissingTrack(_shown[0]);
    // With nothing playable the tap handler is null rather than a function that would do nothing.
    _playAll->setOnTap(canPlay ? std::function<void()>([this] { playAll(false); }) : nullptr);
    _shuffle->setOnTap(canPlay ? std::function<void()>([this] { playAll(true); }) : nullptr);
    // Visibility depends on sync alone, not on the preference, because this row is where the
    // preference is switched on.
    _missingRow->setVisible(started);
    // Needed even if visibility stays the same: the check mark and count are read only while
    // painting.
    _missingRow->update();

    _table->setPlaySource(playLabel(), playName());
    _table->setEmptyText(searching() ? dt(QStringLiteral("見つかりませんでした"), QStringLiteral("Nothing found"))
                              : dt(QStringLiteral("音楽フォルダに曲が見つかりません"),
                                   QStringLiteral("No songs found in your music folders")));
    _table->setRows(_shown);
    const bool ready = _library && _library->status() == LibraryStatus::ready;
    // The cast gives both branches one type, as the table and the progress display are different
    // widget classes. A null library also shows the progress display.
    _stack->setCurrentWidget(ready ? static_cast<QWidget*>(_table) : _loading);
}

const QList<Track>& SongsView::shown() const {
    if (!_shownList) _shownList = _shown.toList();
    return *_shownList;
}

const QList<Track>& SongsView::playable() const {
    if (!_playableList) {
        // With no missing songs both lists are equal, so Qt's implicit sharing makes this copy
        // cheap and the filtering loop is skipped.
        if (_missing.isEmpty()) {
            _playableList = shown();
        } else {
            QList<Track> present;
            for (const Track& t : _shown) {
                if (!isMissingTrack(t)) present.append(t);
            }
            _playableList = std::move(present);
        }
    }
    return *_playableList;
}

void SongsView::playAll(bool shuffled) {
    const QList<Track>& songs = playable();
    // Covers a list of missing songs only, an absent navigation scope and an unset play function,
    // so calls from outside the buttons do nothing in those cases.
    if (songs.isEmpty() || _nav == nullptr || !_nav->play()) return;
    DeskPlayOptions options;
    options.label = playLabel();
    options.name = playName();
    options.shuffled = shuffled;
    _nav->play()(songs, 0, options);
}

}  // namespace orlun
