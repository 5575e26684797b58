#pragma once
// The desktop adapter with this desktop's look and habits: the window buttons
// shown, the window colour following the theme, a mask tray icon, the player
// volume kept in the preference "mac.volume" (0..1, default 1.0) and the window
// shown after the first frame. Thread: main thread.

#include <QColor>
#include <functional>
#include <optional>

#include "desktop/desktop_adapter_base.h"

namespace orlun {

class DesktopSoloudEngine;
class PrefStore;

class DesktopAdapter : public DesktopAdapterBase {
    Q_OBJECT
public:
    // Whether the desktop's colour scheme is dark: required (std::invalid_argument when
    // empty); asked when the theme mode is "system".
    using PlatformDark = std::function<bool()>;
    DesktopAdapter(AppServices services, QuitHook onQuit, PlatformDark platformDark, ChannelHub* hub,
               QWidget* window, QObject* parent = nullptr);

    // Set by the start-up before start(): the engine whose user volume this
    // adapter sets, and the store of "mac.volume" (either may stay null).
    DesktopSoloudEngine* engine = nullptr;
    PrefStore* store = nullptr;
    QCoro::Task<> start() override;
    // Reads "mac.volume" once, while the volume is still unknown.
    void readVolume() override;
    // Clamps to 0..1, sets the engine's user volume and stores "mac.volume".
    void setVolume(double value) override;
    // Shows the window once the event loop has laid out its first frame.
    QCoro::Task<> showAfterFirstFrame();
    void exitMini() override;

    std::optional<QColor> windowColor() const noexcept { return _windowColor; }

private:
    void showTrafficLights();
    void syncWindowColor();
    void applyVolume(double value);

    PlatformDark _platformDark;
    std::optional<QColor> _windowColor;
};

}  // namespace orlun
