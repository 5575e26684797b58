/*
 * Adds the window colour, tray icon and stored volume to the base adapter. start() lets the base
 * finish first, then applies the look and follows the settings. Volume changes go through
 * applyVolume(), which updates the base's value and the engine together; only setVolume() also
 * writes to the store.
 */
#include "desktop/desktop_adapter.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "core/pref_store.h"
#include "playback/soloud_engine.h"
#include "settings/app_settings.h"
#include "desktop/desk_window.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

const QString volumeKey = QStringLiteral("mac.volume");

double clamp01(double v) {
    // std::clamp would let NaN through, as its comparisons are all false, so NaN becomes full
    // volume.
    return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0);
}

}  // namespace

DesktopAdapter::DesktopAdapter(AppServices services, QuitHook onQuit, PlatformDark platformDark, ChannelHub* hub,
                       QWidget* window, QObject* parent)
    : DesktopAdapterBase(std::move(services), std::move(onQuit), hub, window, parent),
      _platformDark(std::move(platformDark)) {
    // Tests the member, because the parameter has already been moved from.
    if (!_platformDark) throw std::invalid_argument("DesktopAdapter needs the platform's colour scheme");
}

QCoro::Task<> DesktopAdapter::start() {
    QPointer<DesktopAdapter> self(this);
    auto base = DesktopAdapterBase::start();
    co_await std::move(base);
    // The adapter may have been destroyed while the base was starting.
    if (!self) co_return;
    showTrafficLights();
    setTrayIconImage(QStringLiteral("assets/windows/tray_icon_mac.png"), true);
    if (AppSettings* settings = services().settings) {
        connect(settings, &AppSettings::changed, this, &DesktopAdapter::syncWindowColor);
    }
    syncWindowColor();
}

void DesktopAdapter::showTrafficLights() {
    window()->setTitleBarHidden(true);
}

void DesktopAdapter::exitMini() {
    DesktopAdapterBase::exitMini();
    showTrafficLights();
}

void DesktopAdapter::syncWindowColor() {
    AppSettings* settings = services().settings;
    const ThemeMode mode = settings ? settings->themeMode() : ThemeMode::system;
    bool dark = mode == ThemeMode::dark;
    // The platform is asked only in system mode, which also applies when there are no settings.
    if (mode == ThemeMode::system) {
        dark = _platformDark();
    }
    const QColor bg = (dark ? OrPalette::dark() : OrPalette::light()).bg;
    // The settings signal is not specific to the theme, so an unchanged colour stops here and the
    // window's palette is left alone.
    if (_windowColor == bg) return;
    _windowColor = bg;
    window()->setBackgroundColor(bg);
}

void DesktopAdapter::applyVolume(double value) {
    setVolumeValue(value);
    if (engine) engine->setUserVolume(value);
}

void DesktopAdapter::readVolume() {
    if (volume()) return;
    std::optional<double> stored;
    if (store) stored = store->getDouble(volumeKey);
    // A stored 1.7 is applied as 1.0, and so is a missing value; the corrected number is not
    // written back.
    applyVolume(clamp01(stored.value_or(1.0)));
}

void DesktopAdapter::setVolume(double value) {
    const double v = clamp01(value);
    applyVolume(v);
    // The result is ignored: if saving fails, the volume still holds for this session.
    if (store) store->setDouble(volumeKey, v);
}

QCoro::Task<> DesktopAdapter::showAfterFirstFrame() {
    QPointer<DesktopAdapter> self(this);
    // The window is hidden until now, so its first frame is the one the event
    // loop lays out once the root view is in place: one turn of the loop, bounded
    // by the limit.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (self) showWindow();
}

}  // namespace orlun
