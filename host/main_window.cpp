#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>
#include <QScreen>

namespace orlun {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants; 1 means "prefer dark".
bool schemeIsDark(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
        v = v.value<QDBusVariant>().variant();
    }
    return v.toUInt() == 1;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Orlun Player"));
    QScreen* screen = QApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    setGeometry(initialGeometry(available));
    setDark(false);

    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    addAction(quit);

    watchColorScheme();
}

QRect MainWindow::initialGeometry(const QRect& availableIn) {
    const QRect available = availableIn.isValid() ? availableIn : QRect(0, 0, 1440, 900);
    const int width = qMin(available.width(), 1100);
    const int height = qMin(available.height(), 720);
    // Centred by the window's own size, so a small screen never pushes it off-screen.
    const int x = available.x() + (available.width() - width) / 2;
    const int y = available.y() + (available.height() - height) / 2;
    return QRect(x, y, width, height);
}

QColor MainWindow::backgroundFor(bool dark) {
    return dark ? QColor(11, 20, 29) : QColor(245, 249, 252);
}

void MainWindow::setDark(bool dark) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, backgroundFor(dark));
    setPalette(pal);
    setAutoFillBackground(true);
}

void MainWindow::watchColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kPortalSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError()) setDark(schemeIsDark(reply.value()));
        w->deleteLater();
    });
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
}

void MainWindow::onPortalSettingChanged(const QString& ns, const QString& key,
                                        const QDBusVariant& value) {
    if (ns == kAppearance && key == kColorScheme) setDark(schemeIsDark(value.variant()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!_keepRunning) QCoreApplication::quit();
}

}  // namespace orlun
