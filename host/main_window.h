#pragma once
// The host's main window: placed and coloured at creation; closing it quits while the
// App has not asked to keep running in the background.

#include <QColor>
#include <QDBusVariant>
#include <QMainWindow>
#include <QRect>

namespace orlun {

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
    // While true, closing the window leaves the process running (the tray keeps it).
    void setKeepRunningOnClose(bool keep) { _keepRunning = keep; }

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void watchColorScheme();
    bool _keepRunning = false;
};

}  // namespace orlun
