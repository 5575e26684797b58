// The host's launch of the App: a start-up that fails before the interface is mounted is
// shown, gives the data folder up and ends the program with a non-zero code; a failure
// after mounting leaves the program running.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>

#include "app_launch.h"
#include "core/async.h"
#include "core/errors.h"
#include "data_folder_lock.h"
#include "single_instance.h"

namespace orlun {
namespace {

// A dialog is a top-level widget even when it has a parent, so the message box is found here. Null
// means that none is visible.
QMessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
}

bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    // The launch continues on this thread's event loop, so waiting has to process events. done is
    // called repeatedly and once more after the time limit.
    timer.start();
    while (!done() && timer.elapsed() < 30'000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(AppLaunch, AStartThatFailsBeforeMountingIsShownReleasesTheFolderAndExitsNonZero) {
    QTemporaryDir data;
    SingleInstance instance(data.path());
    // The folder must be held first; otherwise the later acquire would succeed without any
    // release.
    ASSERT_EQ(instance.claim(0), SingleInstance::Outcome::first);
    QMainWindow window;
    std::optional<int> exitCode;
    AppLaunchFailure failure;
    failure.releaseLock = [&instance] { instance.release(); };
    // Records the code in place of ending the test process.
    failure.exit = [&exitCode](int code) { exitCode = code; };
    startDetached(launchApp([]() -> QCoro::Task<> {
        throw PlatformError(QStringLiteral("prefs"), QStringLiteral("Cannot read <b>prefs</b>"));
        // Never reached, but it makes the lambda a coroutine, so the exception travels through the
        // task instead of leaving the call itself.
        co_return;
    }, &window, std::move(failure)));

    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = shownBox()) != nullptr; }));
    EXPECT_EQ(box->text(), startFailureText(QStringLiteral("Cannot read <b>prefs</b>")));
    // Plain text shows the <b> of the error message literally.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The folder is free while the message is up: a new start would take it.
    DataFolderLock other;
    EXPECT_EQ(other.acquire(data.path()), DataFolderLock::Outcome::locked);
    other.release();
    // The exit waits for the message to be closed.
    EXPECT_FALSE(exitCode);
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, kStartFailedExitCode);
}

TEST(AppLaunch, AFailureAfterMountingLeavesTheProgramRunning) {
    QMainWindow window;
    bool released = false;
    bool exited = false;
    AppLaunchFailure failure;
    failure.releaseLock = [&released] { released = true; };
    failure.exit = [&exited](int) { exited = true; };
    QPointer<QMainWindow> shown(&window);
    bool ended = false;
    // State is passed as parameters, which the coroutine frame keeps; captures would die with the
    // temporary lambda while the coroutine is suspended.
    startDetached([](QPointer<QMainWindow> w, AppLaunchFailure f, bool* done) -> QCoro::Task<> {
        auto launching = launchApp([w]() -> QCoro::Task<> {
            // The central widget stands for the mounted interface, so it must be set before the
            // throw.
            w->setCentralWidget(new QWidget());
            throw StateError(QStringLiteral("late"));
            co_return;
        }, w, std::move(f));
        co_await std::move(launching);
        *done = true;
    }(shown, std::move(failure), &ended));
    // The test expects nothing to happen, so it must wait for the launch to finish. An exception
    // leaving launchApp would also keep ended false.
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(released);
    EXPECT_FALSE(exited);
    EXPECT_EQ(shownBox(), nullptr);
}

}  // namespace
}  // namespace orlun
