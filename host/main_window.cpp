/*
 * Places and colours the window, follows the desktop's colour scheme and turns file drags into
 * messages for the App. The scheme arrives in two ways, as the reply to one read at start and as
 * later change signals, and both end in setDark(). Each drag event passes through dropPoint() and
 * sendDrag(), so the App sees positions in its own view's coordinates; paths travel only with the
 * drop. Quit requests from the keyboard go through the hub, while closing the window may end the
 * process directly.
 */
#include "main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <QVariantMap>

#include "core/channel_hub.h"
#include "core/contracts/files_channel.h"
#include "quit_request.h"

namespace orlun {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants; 1 means "prefer dark".
bool schemeIsDark(QVariant v) {
    // The read reply and the change signal can differ in nesting, so this unwraps until a plain
    // value is left. A value that is no number converts to 0 and counts as light.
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
    // The light background stands until the portal answers, and stays if it never does.
    setDark(false);

    // The action appears in no menu; adding it to the window is what makes the quit shortcut work.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, [this] { requestQuit(_hub); });
    addAction(quit);

    watchColorScheme();
    // Only file drags are taken (see dragEnterEvent); the window stays hidden until the
    // App shows it after its first frame.
    setAcceptDrops(true);
}

// An available area of 1920 x 1040 at 0,0 gives 1100 x 720 at 410,160. One of 800 x 600 is filled
// exactly, since both differences are then 0. The area's own origin is added so that the window
// lands on the right screen beside panels or other monitors.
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

// The read is asynchronous, so a slow portal does not hold up the constructor. The watcher is a
// child of the window, which keeps a late reply from reaching a deleted one.
void MainWindow::watchColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kPortalSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // On an error, such as a missing portal or the 2000 ms running out, the current colour is
        // kept.
        if (!reply.isError()) setDark(schemeIsDark(reply.value()));
        w->deleteLater();
    });
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                this, SLOT(onPortalSettingChanged(QDBusMessage)));
}

void MainWindow::onPortalSettingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    // The signal reports changes to every portal setting, so the namespace and the key must both
    // match before the value is used.
    if (args.size() == 3 && args.at(0).toString() == kAppearance && args.at(1).toString() == kColorScheme) {
        setDark(schemeIsDark(args.at(2)));
    }
}

void MainWindow::reopen() {
    // show() alone would leave a minimised window minimised.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

namespace {
// A drag counts when it carries at least one local file URL.
bool hasLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}
}  // namespace

QStringList MainWindow::droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QString path = url.toLocalFile();
        // A folder's URL ends in "/"; its path does not.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        if (!path.isEmpty()) paths.append(path);
    }
    return paths;
}

QPointF MainWindow::dropPoint(QPointF windowPos) const {
    const QWidget* content = centralWidget();
    // Without a central widget there is nothing to map to, so the origin is reported.
    if (!content) return QPointF(0, 0);
    return content->mapFrom(this, windowPos);
}

void MainWindow::sendDrag(const QString& state, const std::optional<QStringList>& paths,
                          QPointF point) {
    if (!_hub) return;
    QVariantMap map;
    map.insert(files_channel::key::state, state);
    map.insert(files_channel::key::x, double(point.x()));
    map.insert(files_channel::key::y, double(point.y()));
    // The key is left out when no list was given, which the App can tell apart from a drop with an
    // empty list.
    if (paths) map.insert(files_channel::key::paths, *paths);
    _hub->sendToApp(files_channel::name, files_channel::app::onFileDrag, map);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Ignoring the enter event refuses the whole drag, so Qt delivers no move or drop for it; the
    // later handlers need not repeat this test.
    if (!hasLocalFile(event->mimeData())) {
        event->ignore();
        return;
    }
    sendDrag(files_channel::drag::enter, std::nullopt, dropPoint(event->position()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    sendDrag(files_channel::drag::over, std::nullopt, dropPoint(event->position()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    sendDrag(files_channel::drag::leave, std::nullopt, QPointF(0, 0));
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(event->mimeData());
    // Sent before the empty check, so the App hears of the drop, and thus the end of the drag,
    // even when no path is usable.
    sendDrag(files_channel::drag::drop, paths, dropPoint(event->position()));
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Reporting a copy keeps a source that offered a move from deleting its files afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Accepting the event only hides the window. The explicit quit is needed because main() turns
    // off quitting on the last closed window.
    if (!_keepRunning) QCoreApplication::quit();
}

}  // namespace orlun
