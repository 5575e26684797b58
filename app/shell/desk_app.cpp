/*
 * Runs the root widget and the splash drawn over it. Changes of settings, preferences and window
 * visibility lead to rebuild(), which brings language, theme and home screen up to date, while
 * changes of the mini player lead to followMini(), which lays the mini view over a hidden home.
 * The constructor calls both once, rebuild() first, because followMini() acts on the home it
 * makes. Both keep one stacking order: home, mini view, splash. The splash lives by FrameClock
 * ticks and removes itself at the end of its run.
 */
#include "shell/desk_app.h"

#include <QGuiApplication>
#include <QPainter>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>

#include "core/async.h"
#include "core/errors.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "sync/base/sync_base.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"
#include "widgets/desk_scope.h"
#include "shell/desk_shell.h"
#include "widgets/desk_theme.h"
#include "widgets/frame_clock.h"
#include "widgets/logo_view.h"
#include "desktop/desktop_adapter.h"
#include "desktop/pip_controller.h"
#include "ui/mini_view/mini_pip_view.h"
#include "widgets/or_palette.h"
#include "shell/welcome_view.h"

namespace orlun {
namespace {
// Set when a run ends, not when it starts, and shared by every DeskSplash in the process.
bool splashDone = false;
}

DeskSplash::DeskSplash(const AnimalRowMaker& animals, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("deskSplash"));
    // A later splash never subscribes to the clock, so no tick deletes it; it stays a hidden child
    // until its parent goes.
    if (splashDone) {
        hide();
        return;
    }
    if (animals) {
        _animals = animals(this, AnimalRowGait::gallop);
        // The row is a child widget that paints itself, so the painter opacity in paintEvent()
        // does not reach it. It needs its own effect, which placeAnimals() keeps at the same
        // value.
        _animals->setGraphicsEffect(new QGraphicsOpacityEffect(_animals));
        placeAnimals();
    }
    QPointer<DeskSplash> self(this);
    _sub = FrameClock::shared().subscribe(this, [self](qint64 now) { if (self) self->tick(now); });
}

DeskSplash::~DeskSplash() {
    // Zero means no subscription was made or tick() has already ended it.
    if (_sub) FrameClock::shared().unsubscribe(_sub);
}

bool DeskSplash::shown() noexcept { return splashDone; }
void DeskSplash::resetForTests() noexcept { splashDone = false; }

// Full until 0.72, which is 900 of the 1250 ms, then a fall shaped by the curve: t = 0.86 gives v
// = 0.5 and an opacity of 0.875. With `still` there is no fade; the splash stays opaque until
// tick() hides it.
double DeskSplash::opacityAt(double t, bool still) {
    if (still) return 1;
    const double v = t <= 0.72 ? 1.0 : std::clamp(1 - (t - 0.72) / 0.28, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v);
}

void DeskSplash::tick(qint64 nowMs) {
    // Time counts from the first tick rather than from construction, so a slow start does not eat
    // into the run.
    if (!_start) _start = nowMs;
    _t = std::clamp(double(nowMs - *_start) / durationMs, 0.0, 1.0);
    if (_t >= 1) {
        splashDone = true;
        FrameClock::shared().unsubscribe(_sub);
        // Cleared so that the destructor does not unsubscribe a second time.
        _sub = 0;
        hide();
        // The call comes from this object's own clock callback, so deletion waits for the event
        // loop. DeskApp holds the splash in a QPointer, which then turns null.
        deleteLater();
        return;
    }
    placeAnimals();
    update();
}

void DeskSplash::placeAnimals() {
    if (!_animals) return;
    const bool still = AnimationGate::instance().reducedMotion();
    _animals->setAnimalColor(&OrPalette::of(this) == &OrPalette::dark() ? QColor::fromRgba(0xFF7FD6FF)
                                                                         : QColor::fromRgba(0xFF2A6F9E));
    _animals->setStill(still);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_animals->graphicsEffect()))
        fade->setOpacity(opacityAt(_t, still));
    // At this width the margins leave no room for cells. Colour and opacity are already set by
    // then.
    if (width() <= 48) return;
    const double logo = LogoView::splashHeight(height());
    // Eight cells share the width less 24 at each side, up to 118 each. A width of 848 gives cells
    // of 100 by about 54; a width of 1280 would give 154 and is held at 118.
    const double cellW = std::min((width() - 48) / 8.0, 118.0);
    const double cellH = 64 * cellW / 118;
    const double total = logo + 0.1 * logo + cellH;
    _animals->placeCells(QPointF((width() - 8 * cellW) / 2, (height() - total) / 2 + 1.1 * logo), cellW, cellH);
}

void DeskSplash::paintEvent(QPaintEvent*) {
    if (splashDone) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityAt(_t, AnimationGate::instance().reducedMotion()));
    const OrPalette& pal = OrPalette::of(this);
    p.fillRect(rect(), pal.bg);
    // The same sums as in placeAnimals(); change both together, or the logo and the row drift
    // apart. The row's height counts even without animals, so the logo sits at the same place
    // either way.
    const double logo = LogoView::splashHeight(height());
    const double w = LogoView::widthFor(logo);
    const double cellW = std::min((width() - 48) / 8.0, 118.0);
    const double cellH = 64 * cellW / 118;
    const double total = logo + 0.1 * logo + cellH;
    const QRectF box((width() - w) / 2, (height() - total) / 2, w, logo);
    // Sized in device pixels to stay sharp: at a ratio of 2, a 200 by 80 logo gets a 400 by 160
    // image.
    QImage img(QSize(int(w), int(logo)) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // The logo is drawn by a LogoView rendered off screen.
    LogoView view(logo);
    view.resize(int(w), int(logo));
    view.setPalette(palette());
    {
        img.setDevicePixelRatio(devicePixelRatioF());
        // DrawChildren without the window background flag leaves the image transparent around the
        // logo, so the fill above shows through.
        view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    p.drawImage(box.topLeft(), img);
}

void DeskSplash::resizeEvent(QResizeEvent*) { placeAnimals(); }

DeskApp::DeskApp(AppServices* services, DesktopAdapter* desktop, FolderLibrary* folders,
                 DesktopPrefs* prefs, SyncBase* sync, AnimalRowMaker animals, DeskFrameOptions frame,
                 QWidget* parent)
    : QWidget(parent), _services(services), _desktop(desktop), _folders(folders), _prefs(prefs), _sync(sync),
      _animals(std::move(animals)), _frame(std::move(frame)) {
    // Checked before any child or connection exists, so a bad set of options throws with nothing
    // to undo.
    _frame.check();
    setObjectName(QStringLiteral("deskApp"));
    new DeskScope(this, desktop, folders, prefs, sync);
    _theme = new DeskTheme(this, false);
    _splash = new DeskSplash(_animals, this);
    if (services && services->settings) connect(services->settings, &Observable::changed, this, &DeskApp::rebuild);
    if (prefs) connect(prefs, &Observable::changed, this, &DeskApp::rebuild);
    connect(&DeskWindowShown::instance(), &Observable::changed, this, &DeskApp::rebuild);
    if (services && services->pip) connect(services->pip, &Observable::changed, this, &DeskApp::followMini);
    rebuild();
    followMini();
}

MiniPipView* DeskApp::miniView() const noexcept { return _mini.data(); }

void DeskApp::followMini() {
    PipController* pip = _services ? _services->pip : nullptr;
    const bool mini = pip && pip->inPip() && _services->player && _services->settings;
    // The normal screens stay as they are, offstage and still, until mini mode ends.
    AnimationGate::instance().setMini(mini);
    // Entering builds the view once; further changes while mini mode lasts keep it. Deleting it on
    // leaving clears the QPointer at once, so rebuild() can read `_mini` as the present mode.
    if (mini && !_mini) {
        _mini = new MiniPipView(_services->library, _services->player, _services->settings, *_theme,
                                _desktop ? _desktop->hub() : nullptr, FrameClock::shared(), this);
        _mini->setGeometry(rect());
        _mini->show();
        _mini->raise();
    } else if (!mini && _mini) {
        delete _mini.data();
    }
    if (_home) _home->setVisible(!mini);
    if (_splash && _splash->isVisible()) _splash->raise();
}

void DeskApp::rebuild() {
    AppSettings* settings = _services ? _services->settings : nullptr;
    const bool wasEnglish = isEnglish();
    if (settings && settings->isLoaded()) applyLang(settings->lang());
    // `_english` is empty on the first pass, so the starting language causes neither a reload nor
    // a second home. Both comparisons must come before it is overwritten below.
    if (_english && *_english != isEnglish() && _services && _services->library) {
        startDetached(_services->library->reload());
    }
    const bool languageChanged = _english && *_english != isEnglish();
    _english = isEnglish();
    (void)wasEnglish;
    bool dark = false;
    const ThemeMode mode = settings ? settings->themeMode() : ThemeMode::system;
    if (mode == ThemeMode::dark) {
        dark = true;
    } else if (mode == ThemeMode::system) {
        const QWidget* top = window();
        // Reads the host window's background: a lightness of 40 out of 255 counts as dark, 240 as
        // light. When this widget is itself the window, the result is light.
        dark = top && top != this ? top->palette().color(QPalette::Window).lightness() < 128 : false;
    }
    _theme->setDark(dark);
    const bool wantShell = !_prefs || _prefs->welcomeDone();
    // A theme change keeps the present home. A new language replaces it, and a new shell starts
    // with fresh navigation.
    if (!_home || wantShell != _homeIsShell || languageChanged) {
        // The change can come from a callback of the old home, such as finishing the welcome, so
        // it must outlive this call.
        if (_home) _home->deleteLater();
        if (wantShell) {
            _home = new DeskShell(_services, _desktop, _folders, _prefs, _frame, this);
        } else {
            QPointer<DesktopPrefs> prefs = _prefs;
            WelcomeDeps deps;
            deps.desktop = _desktop;
            deps.folders = _folders;
            deps.prefs = _prefs;
            deps.newInvite = [sync = QPointer<SyncBase>(_sync)] {
                if (!sync || !sync->stack().started) throw StateError(QStringLiteral("sync has not started"));
                sync->pairing().newInvite();
            };
            deps.animals = _animals;
            _home = new WelcomeView([prefs] { if (prefs) prefs->setWelcomeDone(); }, std::move(deps), this);
        }
        _homeIsShell = wantShell;
        _home->setGeometry(rect());
        // A child added to a visible parent stays hidden until shown; in mini mode it is left
        // hidden for followMini() to show.
        _home->setVisible(!_mini);
        if (_mini) _mini->raise();
        if (_splash) _splash->raise();
    }
    AnimationGate::instance().setWindowVisible(DeskWindowShown::instance().visible());
    update();
}

// No layout manages these children, so each gets the full area by hand.
void DeskApp::resizeEvent(QResizeEvent*) {
    if (_home) _home->setGeometry(rect());
    if (_mini) _mini->setGeometry(rect());
    if (_splash) {
        _splash->setGeometry(rect());
        _splash->raise();
    }
}

}  // namespace orlun
