#pragma once
// The root of the desktop interface: publishes the desktop objects (DeskScope), keeps the
// theme and the language in step with the settings, shows the first-run welcome view or
// the window shell, and lays the one-time start splash over everything.
// Thread: main thread.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <QWidget>

#include "core/observable.h"
#include "desktop/desk_window_shown.h"
#include "shell/desk_frame_options.h"
#include "widgets/animal_row.h"

namespace orlun {

struct AppServices;
class DeskTheme;
class FolderLibrary;
class DesktopAdapter;
class SyncBase;
class DesktopPrefs;
class MiniPipView;

// The start splash: the logo and a row of running animals over the background for 900 ms,
// then a 350 ms fade. It runs once per process and takes all pointer input while shown.
class DeskSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 durationMs = 1250;
    // An empty maker shows the logo alone.
    explicit DeskSplash(const AnimalRowMaker& animals, QWidget* parent = nullptr);
    ~DeskSplash() override;
    static bool shown() noexcept;  // the splash has run in this process
    static void resetForTests() noexcept;
    // The opacity at controller value t (0..1); `still` when animations are off.
    static double opacityAt(double t, bool still);
    double value() const noexcept { return _t; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tick(qint64 nowMs);
    void placeAnimals();
    AnimalRow* _animals = nullptr;
    quint64 _sub = 0;
    std::optional<qint64> _start;
    double _t = 0;
};

class DeskApp : public QWidget {
    Q_OBJECT
public:
    // `frame` goes to every window frame this root builds; throws std::invalid_argument when
    // it is incomplete (see DeskFrameOptions::check).
    DeskApp(AppServices* services, DesktopAdapter* desktop, FolderLibrary* folders, DesktopPrefs* prefs,
            SyncBase* sync, AnimalRowMaker animals, DeskFrameOptions frame, QWidget* parent = nullptr);

    // The home screen shown now: a DeskShell or a WelcomeView.
    QWidget* home() const noexcept { return _home; }
    DeskTheme* theme() const noexcept { return _theme; }
    // The mini view while mini mode is on, else null.
    MiniPipView* miniView() const noexcept;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void followMini();

    AppServices* _services;
    QPointer<DesktopAdapter> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    QPointer<SyncBase> _sync;
    AnimalRowMaker _animals;
    DeskFrameOptions _frame;
    DeskTheme* _theme;
    QWidget* _home = nullptr;
    bool _homeIsShell = false;
    QPointer<DeskSplash> _splash;
    QPointer<MiniPipView> _mini;
    std::optional<bool> _english;
};

}  // namespace orlun
