// The shell's large now-playing view: opened from the band, closed by its chip or Esc.

#include "shell/desk_shell.h"

#include <stdexcept>

#include "core/clock.h"
#include "ui/large_view/now_playing_big.h"
#include "widgets/app_scope.h"
#include "widgets/frame_clock.h"
#include "ui/band/band_resizer.h"

namespace orlun {

NowPlayingBig* DeskShell::largeView() const noexcept { return _big.data(); }

void DeskShell::openLargeView() {
    if (_bigOpen) return;
    _bigOpen = true;
    relayout();
}

void DeskShell::closeLargeView() {
    if (!_bigOpen) return;
    _bigOpen = false;
    relayout();
}

void DeskShell::placeLargeView() {
    if (!_bigOpen) {
        if (_big) {
            // The close chip may be the caller: the view goes after its event.
            _big->hide();
            _big->deleteLater();
            _big = nullptr;
        }
        return;
    }
    if (!_big && !_services) {
        // A shell without services (a preview) has no large view.
        _bigOpen = false;
        _grip->setVisible(true);
        return;
    }
    if (!_big) {
        NowPlayingBigServices s;
        s.turntable.player = _services->player;
        s.turntable.engine = _services->engine;
        s.turntable.settings = _services->settings;
        s.turntable.nav = _nav;
        s.turntable.sampleRateOf = _services->sampleRateOf;
        s.turntable.library = _services->library;
        s.lyrics = _services->lyrics;
        s.clock = &Clock::system();
        s.frames = &FrameClock::shared();
        QPointer<DeskShell> self(this);
        try {
            _big = new NowPlayingBig(std::move(s), [self] { if (self) self->closeLargeView(); }, this);
        } catch (const std::invalid_argument&) {
            // A shell without the player's engine (a preview) has no large view.
            _bigOpen = false;
            _grip->setVisible(true);
            return;
        }
        _big->show();
    }
    _big->setGeometry(QRectF(0, DeskGeom::titleHeight, _geom.width,
                             std::max(0.0, _geom.height - DeskGeom::titleHeight - DeskGeom::statusHeight))
                          .toRect());
    _big->raise();
}

}  // namespace orlun
