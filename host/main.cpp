// Orlun Player: owns the process, the application object, the main window and the host
// side of the named channels, then runs the App's entry.

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "app_launch.h"
#include "camera_frame_source.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/texture_registry.h"
#include "host_channels.h"
#include "host_bridge.h"
#include "main_window.h"
#include "orlun_qr_camera.h"
#include "quit_request.h"
#include "single_instance.h"
#include "tray_menu.h"
#include "updater.h"

namespace {
int g_signalFd[2] = {-1, -1};

void onTerminate(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
}

// SIGINT and SIGTERM quit as the menu's Quit does, through the App's quit path.
void quitOnSignals(QApplication& app, orlun::ChannelHub& hub) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&hub] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFd[1], &c, 1);
        orlun::requestQuit(&hub);
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlun Player"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationVersion(QStringLiteral(ORLUN_VERSION));
    // The launcher entry (orlun-player.desktop) names this program to the desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("orlun-player"));
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per data folder, before anything is read or written: a second start
    // asks the running one to show its window and ends without writing a file.
    orlun::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.claim()) {
    case orlun::SingleInstance::Outcome::first:
        break;
    case orlun::SingleInstance::Outcome::handedOver:
        return 0;
    case orlun::SingleInstance::Outcome::refused:
        std::fprintf(stderr, "%s\n", instance.message().toLocal8Bit().constData());
        return 1;
    }
    orlun::ChannelHub hub;
    quitOnSignals(app, hub);
    orlun::TextureRegistry textures;
    // Hidden until the App shows it after its first frame.
    orlun::MainWindow window;
    window.setChannelHub(&hub);
    QObject::connect(&instance, &orlun::SingleInstance::activateRequested, &window,
                     &orlun::MainWindow::reopen);

    orlun::OrlunQrCamera qrCamera(hub, textures, std::make_unique<orlun::CameraFrameSource>(),
                                  orlun::Clock::system());

    // ---- Host channel handlers ("orlun/win", "orlun/files", "orlun/media",
    // "orlun/bonjour", "orlun/update") are installed here, before the App starts. ----
    orlun::HostBridge* bridge = orlun::installHostChannels(hub, &window);
    // The tray menu's update items drive the same update layer as "orlun/update".
    orlun::Updater* updater = bridge->updater();
    orlun::TrayMenu::Updates updates;
    updates.automaticChecks = [updater] { return updater->automaticChecks(); };
    updates.setAutomaticChecks = [updater](bool on) { updater->setAutomaticChecks(on); };
    updates.checkNow = [updater] { updater->checkNow(); };
    // The App puts up the menu-bar icon (with its own menu, and the update settings on its
    // settings screen); a second icon of the host's would only duplicate it.
    orlun::TrayMenu tray(std::move(updates), QLocale::system().uiLanguages(), nullptr, false);
    QObject::connect(&tray, &orlun::TrayMenu::reopenRequested, &window,
                     &orlun::MainWindow::reopen);
    QObject::connect(&tray, &orlun::TrayMenu::quitRequested, &app, [&hub] { orlun::requestQuit(&hub); });
    QObject::connect(updater, &orlun::Updater::automaticChecksChanged, &tray,
                     &orlun::TrayMenu::setAutomaticChecksShown);
    // ---- end of the host channel handlers ----

    // A start-up that fails before the interface is mounted is shown, gives the data folder
    // up and ends the program with a non-zero code.
    bool startFailed = false;
    orlun::AppLaunchFailure failure;
    failure.releaseLock = [&instance, &startFailed] {
        startFailed = true;
        instance.release();
    };
    failure.exit = [](int code) { QCoreApplication::exit(code); };
    orlun::startDetached(orlun::launchApp(
        [&hub, &window, &textures] { return orlun::appMain(orlun::AppHostContext{&hub, &window, &textures}); },
        &window, std::move(failure)));
    const int code = app.exec();
    // However the program then ends (the message closed, a signal), a failed start says so.
    return startFailed ? orlun::kStartFailedExitCode : code;
}
