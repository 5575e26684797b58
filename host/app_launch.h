#pragma once
// Runs the App's entry for the host. A failure before the App has mounted its interface in
// the main window leaves nothing the user could see or quit: it is shown in a message box,
// the single-instance lock is released and the program ends with a non-zero exit code.
// Failures after mounting are the App's own to show.

#include <QPointer>
#include <functional>

#include <qcoro/qcorotask.h>

class QMainWindow;

namespace orlun {

struct AppLaunchFailure {
    // Releases the single-instance lock (required); called as soon as the start failed.
    std::function<void()> releaseLock;
    // Ends the event loop with the given code (required); called when the user closed the
    // message.
    std::function<void(int code)> exit;
};

// The exit code of a start-up that failed before the interface was mounted.
inline constexpr int kStartFailedExitCode = 1;

// The title and text of the failure message, for `error` (the failure's text).
QString startFailureText(const QString& error);

// Awaits `entry`. Thread: main thread. Fails with ArgumentError when `entry` or a member of
// `failure` is empty; otherwise never fails.
QCoro::Task<> launchApp(std::function<QCoro::Task<>()> entry, QPointer<QMainWindow> window,
                        AppLaunchFailure failure);

}  // namespace orlun
