#pragma once
// The program's own icon (the SVG installed as "orlun-player" in the icon theme), drawn at
// the usual sizes: set on the application, the main window and the tray icon.
// Thread: main thread (needs a QGuiApplication). Does not throw.

#include <QIcon>

namespace orlun {

QIcon appIcon();

}  // namespace orlun
