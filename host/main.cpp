// Orlun Player: owns the process, the application object, the main window and the host
// side of the named channels, then runs the App's entry.

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app_entry.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "main_window.h"

namespace {
int g_signalFd[2] = {-1, -1};

void onTerminate(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
}

// SIGINT and SIGTERM end the event loop, so the App shuts down as on Quit.
void quitOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFd[1], &c, 1);
        app.quit();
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
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);

    orlun::ChannelHub hub;
    orlun::MainWindow window;
    window.show();

    orlun::startDetached(orlun::appMain(orlun::AppHostContext{&hub, &window}));
    return app.exec();
}
