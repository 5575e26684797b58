#pragma once
// The host's main window: placed and coloured at creation, hidden until the App shows it;
// closing it quits while the App has not asked to keep running in the background. File
// drags over it go to the App as "onFileDrag" on "orlun/files" (local files only).

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <optional>

class QDBusMessage;
class QMimeData;

namespace orlun {

class ChannelHub;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Window frame inside a screen's available area: at most 1100 x 720, centred on it.
    // With no screen, the area is 0,0 1440x900.
    static QRect initialGeometry(const QRect& available);
    // Background before the App's theme takes over: by the desktop's colour scheme.
    static QColor backgroundFor(bool dark);

    void setDark(bool dark);
    // Drags over the window are reported through this hub (none: drags are still accepted
    // but nothing is sent).
    void setChannelHub(ChannelHub* hub) { _hub = hub; }
    // Brings the window back (a second start, a click on the tray icon): shown, restored
    // from minimised, raised and focused.
    void reopen();

    // The local files among dropped URLs, in order; remote URLs are left out.
    static QStringList droppedPaths(const QMimeData* data);
    // While true, closing the window leaves the process running (the tray keeps it).
    void setKeepRunningOnClose(bool keep) { _keepRunning = keep; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    // SettingChanged of the portal, taken as a whole message: a slot typed (QString, QString,
    // QDBusVariant) is never connected to the portal's "ssv" signal.
    void onPortalSettingChanged(const QDBusMessage& message);

private:
    void watchColorScheme();
    // Window position -> content coordinates (origin at the top left of the App's view).
    QPointF dropPoint(QPointF windowPos) const;
    void sendDrag(const QString& state, const std::optional<QStringList>& paths, QPointF point);
    bool _keepRunning = false;
    ChannelHub* _hub = nullptr;  // outlives the window
};

}  // namespace orlun
