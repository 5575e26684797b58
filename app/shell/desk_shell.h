#pragma once
// The main desktop window once the first run is done: the title bar, the play band, the
// side menu, the main area and the right panel, and the status bar, all placed by the
// geometry rules of DeskGeom from the window size. It owns the navigation, the keyboard
// shortcuts, the play function every screen uses and the import of dropped files.
//
// The main area shows the view of the current section. Views of the higher areas (library
// screens, sync screens, the sound and settings pages) plug in through the frame options
// the composition root hands over at construction; a section without a view factory shows
// a placeholder. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "widgets/desk_geom.h"
#include "shell/desk_frame_options.h"
#include "shell/desk_status_bar.h"
#include "widgets/or_palette.h"
#include "widgets/desk_main_args.h"
#include "widgets/desk_nav.h"
#include "widgets/tag_edit_drop_hook.h"

class QKeyEvent;

namespace orlun {

struct AppServices;
class BandResizer;
class DeskStatusBar;
class DeskTitleBar;
class DropOverlay;
class FolderLibrary;
class DesktopAdapter;
class RightPanel;
class SideMenu;
class AnimalEscapeLink;
class AnimationController;
class DiscIntro;
class DiscIntroLayer;
class PlayBand;
class DesktopPrefs;
class NowPlayingBig;

enum class RightPane { queue, lyrics };

class DeskShell : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the frame options are incomplete (see
    // DeskFrameOptions::check).
    DeskShell(AppServices* services, DesktopAdapter* desktop, FolderLibrary* folders, DesktopPrefs* prefs,
              DeskFrameOptions frame, QWidget* parent = nullptr);
    ~DeskShell() override;

    // The identity key of the main area's view: a new view is made when it changes.
    static QString mainKey(const DeskPlace& place, bool searching);

    DeskNav& nav() noexcept { return *_nav; }
    const DeskGeom& geom() const noexcept { return _geom; }
    QWidget* mainView() const noexcept { return _mainView; }
    SideMenu* sideMenu() const noexcept { return _side; }
    DeskStatusBar* statusBar() const noexcept { return _status; }
    DeskTitleBar* titleBar() const noexcept { return _title; }
    // The band's place under the title bar, and the play band in it (none without the
    // player's services).
    QWidget* playBand() const noexcept;
    AnimalEscapeLink* escapeLink() const noexcept { return _escapeLink; }
    PlayBand* band() const noexcept { return _band; }
    DiscIntro& discIntro() const noexcept { return *_intro; }
    // The disc intro's layer over the window while the full band shows; else none.
    DiscIntroLayer* discIntroLayer() const noexcept { return _introLayer; }
    bool bandFull() const noexcept { return _bandFull; }
    bool largeViewOpen() const noexcept { return _bigOpen; }
    RightPanel* rightPanel() const noexcept { return _right; }
    QWidget* dropOverlay() const noexcept;
    std::optional<RightPane> overlayPane() const noexcept { return _overlayPane; }
    RightPane dockedPane() const noexcept { return _dockedPane; }

    // The keyboard rules: answers true when the key was consumed.
    bool onKey(QKeyEvent& event);
    // The play function of the navigation.
    void play(const QList<Track>& tracks, int index, const DeskPlayOptions& options);
    // The drop import of dropped paths.
    QCoro::Task<> onDrop(QStringList paths);
    // Opens, switches or closes the right panel.
    void toggleRight(RightPane pane);
    // Band resize steps.
    void bandDragStart();
    void bandDragUpdate(double dy);
    void bandDragEnd();
    void bandReset();
    // Shows the large now-playing view over the band and the main area; its close chip and
    // Esc close it again.
    void openLargeView();
    void closeLargeView();
    // The large now-playing view while it is open, else null.
    NowPlayingBig* largeView() const noexcept;
    // The band's bar size tool: collapses the full band to the small one, or restores it.
    void toggleBarSize();
    // Whether the keyboard focus is in an editable text field.
    bool typing() const;
    // Lays the parts out for the present size and navigation.
    void relayout();

    // Asked before a dropped folder becomes a music folder (tests replace it).
    std::function<QCoro::Task<std::optional<bool>>(QString folder)> askAddFolder;
    // Shows the summary of a drop import (default: a snack).
    std::function<void(const QString& text)> onSummary;
    // Asked before a broad folder is used (tests replace it).
    std::function<QCoro::Task<bool>(QString folder)> confirmBroad;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installHooks();
    void makeBand();
    void placeDiscIntro();
    void updateMain();
    DeskPlace sidePlace() const;
    // Makes, places or removes the large view for the open state.
    void placeLargeView();

    AppServices* _services;
    QPointer<DesktopAdapter> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    DeskFrameOptions _frame;
    DeskNav* _nav;
    DeskGeom _geom;
    bool _bandFull = true;
    std::optional<bool> _bandSmall;
    std::optional<double> _dragBand;
    double _dragSum = 0;
    bool _bigOpen = false;
    std::optional<RightPane> _overlayPane;
    RightPane _dockedPane = RightPane::queue;
    bool _hooked = false;

    DeskTitleBar* _title;
    QWidget* _bandArea;
    PlayBand* _band = nullptr;
    // Where the running animal is between record and band; lives as long as the shell.
    AnimalEscapeLink* _escapeLink = nullptr;
    AnimationController* _introCtl;
    DiscIntro* _intro;
    DiscIntroLayer* _introLayer = nullptr;
    SideMenu* _side;
    QWidget* _mainHost;
    QWidget* _mainView = nullptr;
    QString _mainViewKey;
    RightPanel* _right;
    DeskStatusBar* _status;
    BandResizer* _grip;
    DropOverlay* _dropHint;
    QPointer<NowPlayingBig> _big;
};

}  // namespace orlun
