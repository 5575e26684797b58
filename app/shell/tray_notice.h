#pragma once
// The notice shown the first time closing the window hides it to the tray: the program
// keeps running there. "Quit when closed" turns closing to the tray off.
// Thread: main thread.

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

class DesktopPrefs;

// Completes when the notice is closed; does nothing when `context` is null. Does not throw.
QCoro::Task<> showFirstTrayNotice(QWidget* context, DesktopPrefs* prefs);

}  // namespace orlun
