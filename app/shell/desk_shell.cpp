/*
 * Builds the parts of the main window and keeps them placed. Navigation, preferences, drags and
 * resizes all end in relayout(), which works out `_geom` anew, sets every part's geometry and
 * stacking, and finishes with updateMain(), which swaps or resizes the main view. The band and
 * panel methods change a few state members, such as `_dragBand`, `_bandSmall` and `_overlayPane`,
 * and then call relayout() rather than moving widgets themselves. The constructor must create all
 * parts before its own relayout(), which uses most of them unchecked. Callbacks hold the shell
 * through a QPointer, since they may be called after it is gone.
 */
#include "shell/desk_shell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "library/folder_library.h"
#include "library/media_library.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_scope.h"
#include "shell/desk_sync_status.h"
#include "widgets/scope_lookup.h"
#include "shell/tray_notice.h"
#include "sync/base/sync_base.h"
#include "widgets/desk_search_box.h"
#include "shell/desk_status_bar.h"
#include "widgets/desk_text.h"
#include "shell/desk_title_bar.h"
#include "widgets/desk_width_follower.h"
#include "widgets/drop_import.h"
#include "core/async.h"
#include "desktop/desktop_adapter.h"
#include "widgets/main_head.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_layer.h"
#include "shell/right_panel.h"
#include "shell/side_menu.h"
#include "desktop/pip_controller.h"
#include "ui/band/band_resizer.h"
#include "ui/animal_escape/animal_escape_link.h"
#include "ui/band/play_band.h"
#include "ui/turntables/animation_controller.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/disc_intro_layer.h"
#include "widgets/frame_clock.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

// The main area's view of a section whose screen is not plugged in.
class PlaceholderView : public QWidget {
public:
    PlaceholderView(DeskNav& nav, const DeskMainArgs& args, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("placeholderView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        QList<QWidget*> right;
        // A search shows the songs whatever the place is, so it gets the box too. The box takes
        // 22% of the main width within 180 to 320: 1000 gives 220, while 600 would give 132 and is
        // raised to 180.
        if (args.place.section == DeskSection::songs || args.searching) {
            right.append(new DeskSearchBox(nav, std::clamp(args.mainWidth * 0.22, 180.0, 320.0)));
        }
        layout->addWidget(new MainHead(titleOf(args), {}, {}, right, this));
        layout->addStretch(1);
    }
    static QString titleOf(const DeskMainArgs& args) {
        // Detail sections share the title of their list. The text is fetched once at construction,
        // so a language change needs a new view.
        switch (args.searching ? DeskSection::songs : args.place.section) {
            case DeskSection::songs: return dt(QStringLiteral("曲"), QStringLiteral("Songs"));
            case DeskSection::albums:
            case DeskSection::album: return dt(QStringLiteral("アルバム"), QStringLiteral("Albums"));
            case DeskSection::artists:
            case DeskSection::artist: return dt(QStringLiteral("アーティスト"), QStringLiteral("Artists"));
            case DeskSection::folders: return dt(QStringLiteral("フォルダ"), QStringLiteral("Folders"));
            case DeskSection::playlists:
            case DeskSection::playlist: return dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists"));
            case DeskSection::sync:
            case DeskSection::syncPick: return dt(QStringLiteral("同期"), QStringLiteral("Sync"));
            case DeskSection::sound: return dt(QStringLiteral("サウンド"), QStringLiteral("Sound"));
            case DeskSection::settings: return dt(QStringLiteral("設定"), QStringLiteral("Settings"));
            case DeskSection::design: return dt(QStringLiteral("デザイン"), QStringLiteral("Design"));
        }
        return {};
    }
};

}  // namespace

// The prefix keeps equal ids of different kinds apart: id 7 gives "album7" or "artist7". A missing
// id leaves the bare prefix. All searches share the key of the songs section, so typing in the
// search box keeps the same view instead of making one per letter.
QString DeskShell::mainKey(const DeskPlace& place, bool searching) {
    if (searching || place.section == DeskSection::songs) return QStringLiteral("songs");
    const QString id = place.id.value_or(QString());
    switch (place.section) {
        case DeskSection::album: return QStringLiteral("album") + id;
        case DeskSection::artist: return QStringLiteral("artist") + id;
        case DeskSection::playlist: return QStringLiteral("pl") + id;
        case DeskSection::syncPick: return QStringLiteral("pick") + id;
        default: return deskSectionText(place.section);
    }
}

DeskShell::DeskShell(AppServices* services, DesktopAdapter* desktop, FolderLibrary* folders,
                     DesktopPrefs* prefs, DeskFrameOptions frame, QWidget* parent)
    : QWidget(parent), _services(services), _desktop(desktop), _folders(folders), _prefs(prefs),
      _frame(std::move(frame)) {
    _frame.check();
    setObjectName(QStringLiteral("deskShell"));
    QPointer<DeskShell> self(this);
    // Made before the other parts because the scope, the band and the placeholder views are handed
    // it.
    _nav = new DeskNav(
        [self](const QList<Track>& tracks, int start, const DeskPlayOptions& options) {
            if (self) self->play(tracks, start, options);
        },
        this);
    new DeskNavScope(this, _nav);
    // The namespace qualifier is needed: inside the class the plain name means this member, not
    // the free function. A shell that is gone answers nullopt.
    askAddFolder = [self, prefs](QString folder) -> QCoro::Task<std::optional<bool>> {
        if (!self) co_return std::nullopt;
        auto asking = orlun::askAddFolder(self, folder, prefs);
        co_return co_await std::move(asking);
    };
    // A shell that is gone answers false, so the folder counts as not confirmed.
    confirmBroad = [self](QString folder) -> QCoro::Task<bool> {
        if (!self) co_return false;
        auto asking = confirmBroadMusicDir(self, folder);
        co_return co_await std::move(asking);
    };

    _title = new DeskTitleBar(220, this);
    _bandArea = new QWidget(this);
    _bandArea->setObjectName(QStringLiteral("bandArea"));
    // The intro and its controller must exist before makeBand(), which passes `_intro` on to the
    // band.
    _introCtl = new AnimationController(qint64(DiscIntro::endMs), FrameClock::shared(), this);
    _intro = new DiscIntro(services ? services->library : nullptr, this);
    _intro->attach(_introCtl);
    makeBand();
    _side = new SideMenu(services ? services->library : nullptr,
                         services ? services->playlists : nullptr, folders,
                         services ? services->playlistRows : nullptr, this);
    _side->setOnGo([self](const DeskPlace& place) { if (self) self->_nav->go(place); });
    _side->setOnNewPlaylist([self] { if (self && self->_frame.newPlaylist) self->_frame.newPlaylist(self); });
    _side->setOnImport([self] { if (self && self->_frame.importPlaylist) self->_frame.importPlaylist(self); });
    // Without a dot function in the options the answer is false.
    _side->setSyncDot([dot = _frame.syncDot] { return dot && dot(); });
    _mainHost = new QWidget(this);
    _mainHost->setObjectName(QStringLiteral("mainArea"));
    _right = new RightPanel(services ? services->player : nullptr,
                            services ? services->lyrics : nullptr, services ? services->library : nullptr, this);
    _status = new DeskStatusBar(services ? services->library : nullptr, folders, prefs, this);
    // The palette is looked up at each call, so the sync part follows a theme change. Without a
    // part in the options an empty one is returned.
    _status->setSyncPart([status = QPointer<DeskStatusBar>(_status), part = _frame.syncPart] {
        if (!part || !status) return DeskStatusBar::SyncPart{};
        return part(OrPalette::of(status));
    });
    if (_frame.syncNotifier) {
        QPointer<DeskStatusBar> status = _status;
        QPointer<SideMenu> side = _side;
        connect(_frame.syncNotifier, &Observable::changed, this, [status, side] {
            if (status) status->refresh();
            if (side) side->update();
        });
    }
    QPointer<DeskShell> me(this);
    _grip = new BandResizer({[me] { if (me) me->bandDragStart(); },
                             [me](double dy) { if (me) me->bandDragUpdate(dy); },
                             [me] { if (me) me->bandDragEnd(); },
                             [me] { if (me) me->bandReset(); }},
                            this);
    _dropHint = new DropOverlay(this);
    _dropHint->hide();

    connect(_nav, &Observable::changed, this, &DeskShell::relayout);
    if (prefs) connect(prefs, &Observable::changed, this, &DeskShell::relayout);
    // Scan progress moves nothing, so a repaint of the side menu is enough.
    if (folders) connect(folders, &FolderLibrary::scanProgressChanged, _side, [this] { _side->update(); });
    // The start and end of a file drag go through relayout(), which shows or hides the drop hint.
    if (desktop) connect(desktop, &DesktopAdapterBase::dragAtChanged, this, &DeskShell::relayout);
    OverlayLayer::of(this).addKeyHandler(this, [self](QKeyEvent& e) { return self && self->onKey(e); });
    // Mouse presses go to the child under the pointer, so the back button has to be watched for
    // the whole application. The destructor removes the filter.
    qApp->installEventFilter(this);
    relayout();
}

QWidget* DeskShell::playBand() const noexcept { return _bandArea; }

void DeskShell::makeBand() {
    // The band needs the player and the desktop (volume, the engine's scratch voice); a
    // shell without them keeps an empty band area.
    if (!_services || !_services->player || !_services->settings || !_services->engine || !_desktop) return;
    QPointer<DeskShell> self(this);
    PlayBandServices s;
    s.app = _services;
    s.desktop = _desktop;
    s.engine = _services->engine;
    s.nav = _nav;
    s.sampleRateOf = _services->sampleRateOf;
    s.intro = _intro;
    // The animal's place starts on the record; the band's escape overlay moves it to the band
    // at once (without a trip) when the band carries it.
    _escapeLink = new AnimalEscapeLink(AnimalPlace::record, this);
    s.escape = _escapeLink;
    s.frames = &FrameClock::shared();
    s.clock = &Clock::system();
    BandActions actions;
    actions.lyrics = [self] { if (self) self->toggleRight(RightPane::lyrics); };
    actions.queue = [self] { if (self) self->toggleRight(RightPane::queue); };
    QPointer<PipController> pip = _services->pip;
    actions.miniPlayer = [pip] {
        // The coroutine takes the pointer as a parameter, not a capture: parameters are copied
        // into its frame, while captures would die with the temporary lambda at the first
        // suspension.
        if (pip) startDetached([](QPointer<PipController> p) -> QCoro::Task<> {
            if (!p) co_return;
            auto entering = p->enter();
            co_await std::move(entering);
        }(pip));
    };
    actions.largeView = [self] { if (self) self->openLargeView(); };
    actions.barSize = [self] { if (self) self->toggleBarSize(); };
    _band = new PlayBand(std::move(s), std::move(actions), [self] { if (self) self->openLargeView(); }, _bandArea);
}

// Keeps the intro layer in step with the band. The layer exists while there is a band, the player
// look puts a disc in it and the large view is closed; otherwise it is deleted, and a later call
// makes a new one.
void DeskShell::placeDiscIntro() {
    const std::optional<PlayerLook> look =
        _services && _services->settings
            ? std::optional<PlayerLook>(playerLookOf(*_services->settings, OrPalette::of(this).isDark))
            : std::nullopt;
    const auto disc = look ? PlayBand::discInBand(*look, _geom.width, _geom.band) : std::nullopt;
    if (!_band || !disc || _bigOpen) {
        delete _introLayer;
        _introLayer = nullptr;
        return;
    }
    // The disc's centre is given in band coordinates. The layer covers the whole shell, so the
    // title bar's height is added here and in the clip, which stops one pixel above the band's
    // lower edge.
    const QPointF target = disc->centre + QPointF(0, DeskGeom::titleHeight);
    const QRectF clip(QPointF(0, DeskGeom::titleHeight),
                      QPointF(_geom.width, DeskGeom::titleHeight + _geom.band - 1));
    if (!_introLayer) {
        _introLayer = new DiscIntroLayer(_intro, *look, target, disc->diameter, clip, this);
        _introLayer->setObjectName(QStringLiteral("discIntroLayer"));
        // The layer lies over the whole window, so clicks must pass through to the parts beneath.
        _introLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
        _introLayer->show();
    } else {
        _introLayer->setInputs(*look, target, disc->diameter, clip);
    }
    _introLayer->setGeometry(rect());
}
QWidget* DeskShell::dropOverlay() const noexcept { return _dropHint; }

DeskShell::~DeskShell() {
    // Ends the filtering before the members go, so no event reaches a half-destroyed shell.
    qApp->removeEventFilter(this);
}

void DeskShell::showEvent(QShowEvent*) { installHooks(); }

void DeskShell::installHooks() {
    // Runs once, at the first show with a desktop present. The desktop has one slot per callback,
    // so a shell shown later takes over from an earlier one.
    if (_hooked || !_desktop) return;
    _hooked = true;
    QPointer<DeskShell> self(this);
    _desktop->onDrop = [self](const QStringList& paths) {
        if (self) startDetached(self->onDrop(paths));
    };
    QPointer<DesktopPrefs> prefs = _prefs;
    _desktop->firstTrayNotice = [self, prefs] { return showFirstTrayNotice(self.data(), prefs.data()); };
}

void DeskShell::resizeEvent(QResizeEvent*) { relayout(); }

void DeskShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrPalette::of(this).bg);
}

bool DeskShell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // The filter sees events of all objects, so it keeps to this shell and widgets inside it
        // in the same window; a separate dialog is left alone. Returning true keeps the press from
        // the widget below.
        if ((me->buttons() & Qt::BackButton) && w && (w == this || isAncestorOf(w))) {
            _nav->back();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Maps a place to the side menu entry that stands for it: an open album marks Albums, the design
// page marks Settings. A playlist passes through with its id. A query of spaces alone is no
// search.
DeskPlace DeskShell::sidePlace() const {
    if (!_nav->query().trimmed().isEmpty()) return DeskSection::songs;
    const DeskPlace& place = _nav->place();
    switch (place.section) {
        case DeskSection::album: return DeskSection::albums;
        case DeskSection::artist: return DeskSection::artists;
        case DeskSection::syncPick: return DeskSection::sync;
        case DeskSection::design: return DeskSection::settings;
        default: return place;
    }
}

void DeskShell::relayout() {
    const QSizeF size = this->size();
    const double side = DeskGeom::sideFor(size.width());
    const double mainMin = DeskGeom::mainMinFor(side, SideMenu::headTextHeight());
    // During a drag the dragged height replaces both the bar size choice and the saved height, so
    // neither pulls the band back under the pointer.
    if (_dragBand) {
        _geom = DeskGeom::of(size, std::nullopt, _dragBand, mainMin);
    } else {
        _geom = DeskGeom::of(size, _bandSmall, _prefs ? _prefs->bandHeight() : std::nullopt, mainMin);
    }
    _bandFull = _geom.band > DeskGeom::smallBand;
    const double w = _geom.width;
    const double top = _geom.mainTop();
    const double bottom = _geom.mainBottom();
    // A window too low for the main area gives a span of zero, not a negative height.
    const double span = std::max(0.0, bottom - top);
    _title->setNameWidth(side == DeskGeom::narrowSide ? 160 : 220);
    _title->setGeometry(QRectF(0, 0, w, DeskGeom::titleHeight).toRect());
    _bandArea->setGeometry(QRectF(0, DeskGeom::titleHeight, w, _geom.band).toRect());
    if (_band) _band->setGeometry(_bandArea->rect());
    placeDiscIntro();
    _side->setGeometry(QRectF(0, top, side, span).toRect());
    _side->setCompact(side == DeskGeom::narrowSide);
    _side->setPlace(sidePlace());
    _mainHost->setGeometry(QRectF(side, top, std::max(0.0, w - side - _geom.right), span).toRect());
    // With room beside the main area the panel is docked and has no close callback; otherwise it
    // shows over the main area if a pane was asked for. The callbacks are set anew on each pass
    // because a pane switch must write to the member of the present mode. `_overlayPane` survives
    // docking, so the overlay returns when the window narrows again.
    if (_geom.right > 0) {
        _right->setGeometry(QRectF(w - DeskGeom::rightWidth, top, DeskGeom::rightWidth, span).toRect());
        _right->setPane(_dockedPane);
        QPointer<DeskShell> self(this);
        _right->setOnPane([self](RightPane pane) { if (self) { self->_dockedPane = pane; self->relayout(); } });
        _right->setOnClose({});
        _right->show();
    } else if (_overlayPane) {
        _right->setGeometry(QRectF(w - DeskGeom::rightWidth, top, DeskGeom::rightWidth, span).toRect());
        _right->setPane(*_overlayPane);
        QPointer<DeskShell> self(this);
        _right->setOnPane([self](RightPane pane) { if (self) { self->_overlayPane = pane; self->relayout(); } });
        _right->setOnClose([self] { if (self) { self->_overlayPane.reset(); self->relayout(); } });
        _right->show();
    } else {
        _right->hide();
    }
    _status->setGeometry(QRectF(0, _geom.height - DeskGeom::statusHeight, w, DeskGeom::statusHeight).toRect());
    _status->setWindowWidth(w);
    // A strip 16 high centred on the band's lower edge: for a band of 196 it runs from 188 to 204
    // below the title bar.
    _grip->setGeometry(QRectF(0, DeskGeom::titleHeight + _geom.band - 8, w, 16).toRect());
    _grip->setActive(_dragBand.has_value());
    _grip->setVisible(!_bigOpen);
    // While a tag edit hook is set the hint stays hidden, even with files over the window.
    const bool dragging = _desktop && _desktop->dragAt() && !tagEditDropHook;
    _dropHint->setGeometry(QRectF(0, DeskGeom::titleHeight, w, _geom.height - DeskGeom::titleHeight).toRect());
    _dropHint->setVisible(dragging);
    // Each raise() puts its widget on top, so the order of these calls is the stacking order. The
    // drop hint comes last and covers everything raised before it.
    if (_overlayPane && _geom.right == 0) _right->raise();
    placeLargeView();
    if (_introLayer) _introLayer->raise();
    _grip->raise();
    _dropHint->raise();
    updateMain();
}

void DeskShell::updateMain() {
    const bool searching = !_nav->query().trimmed().isEmpty();
    const QString key = mainKey(_nav->place(), searching);
    DeskMainArgs args{_nav->place(), searching, _geom.mainWidth(), _geom.width};
    // While the key stays the same the view is kept and only resized, so it holds its state
    // through resizes and preference changes.
    if (key != _mainViewKey || !_mainView) {
        // The navigation may come from a click inside the old view, so it is deleted later, not in
        // the middle of its own event handler.
        if (_mainView) _mainView->deleteLater();
        _mainView = nullptr;
        const DeskSection section = searching ? DeskSection::songs : args.place.section;
        const auto it = _frame.views.find(section);
        if (it != _frame.views.end() && it->second) _mainView = it->second(args, _mainHost);
        // Covers both a section without a factory and a factory that returns null, so `_mainView`
        // is set from here on.
        if (!_mainView) _mainView = new PlaceholderView(*_nav, args, _mainHost);
        _mainView->setParent(_mainHost);
        _mainViewKey = key;
        // A child added to a visible host stays hidden until it is shown.
        _mainView->show();
    }
    _mainView->setGeometry(_mainHost->rect());
    // A kept view got its widths when it was built; this is how it learns of new ones.
    if (auto* follower = dynamic_cast<DeskWidthFollower*>(_mainView)) {
        follower->followWidths(args.mainWidth, args.windowWidth);
    }
}

// A docked panel switches panes but never closes here. As an overlay, asking for the open pane
// closes it and asking for the other switches: with the queue open, queue closes it and lyrics
// replaces it.
void DeskShell::toggleRight(RightPane pane) {
    if (_geom.right > 0) {
        _dockedPane = pane;
    } else if (_overlayPane == pane) {
        _overlayPane.reset();
    } else {
        _overlayPane = pane;
    }
    relayout();
}

// Drops the bar size choice, so that after the drag the saved height decides.
void DeskShell::bandDragStart() {
    _dragSum = _geom.band;
    _dragBand = _geom.band;
    _bandSmall.reset();
    relayout();
}

// Steps add up in `_dragSum`, apart from the height dragBand() returns. If that height is held at
// 300 while the sum reaches 340, the pointer must come back 40 before the band follows, which
// keeps the edge under the pointer. An unchanged height skips the layout.
void DeskShell::bandDragUpdate(double dy) {
    _dragSum += dy;
    const double h = DeskGeom::dragBand(_dragSum, _geom.height, _geom.mainMin);
    if (h != _dragBand) {
        _dragBand = h;
        relayout();
    }
}

void DeskShell::bandDragEnd() {
    // An end without a start is ignored, so no height is saved.
    if (!_dragBand) return;
    const double h = *_dragBand;
    // Cleared before saving, because a change of the preferences runs relayout(), which would
    // otherwise still use the drag height. Without preferences the dragged height is not kept.
    _dragBand.reset();
    if (_prefs) _prefs->setBandHeight(h);
    relayout();
}

// Restoring stores an explicit false instead of clearing the choice; an empty `_bandSmall` means
// that no choice was made.
void DeskShell::toggleBarSize() {
    // A full band collapses to the small one; a collapsed band comes back at least 196 high.
    _bandSmall = _bandFull;
    relayout();
}

// Empties all three sources of the height, the saved one, the drag and the bar size choice, so
// DeskGeom picks the height from the window alone.
void DeskShell::bandReset() {
    if (_prefs) _prefs->setBandHeight(std::nullopt);
    _dragBand.reset();
    _bandSmall.reset();
    relayout();
}

}  // namespace orlun
