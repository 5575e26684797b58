#pragma once
// Colours on accents: onAccent picks the ink for text and icons on a colour; deskPlayAccent
// gives the accent of play buttons from the user's button colour. Thread: main thread.

#include <QColor>
#include <functional>
#include <optional>

class QWidget;

namespace orlun {

class AppSettings;

// Relative luminance (sRGB, 0..1) of a colour.
double relativeLuminance(const QColor& color);

// 0xFF0B1A2A (dark navy) when the colour's relative luminance is above 0.45, else white.
QColor onAccent(const QColor& color);

// Adjusts an accent for light backgrounds. The now-playing views own the rule; the
// composition root installs it here. Unset: the colour is used as it is.
inline std::function<QColor(const QColor&)> onLightBgHook;

// The user's play-button colour for the palette's brightness (on the light palette adjusted
// by onLightBgHook), or none for the palette's own accent.
std::optional<QColor> deskPlayAccent(const AppSettings& settings, bool dark);
// The same for the services and theme above `context`.
std::optional<QColor> deskPlayAccent(const QWidget* context);

}  // namespace orlun
