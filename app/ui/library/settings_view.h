#pragma once
// The settings screen: music folders and what the library shows of them, where received
// songs go, playlist export and import, start-up and tray behaviour, theme, player design,
// language, sync and the about block. Every control writes straight to its owner (window
// preferences, settings, folder library); the screen rebuilds whenever they notify and
// keeps no state of its own. Thread: main thread.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace orlun {

class AppSettings;
class FolderLibrary;
class MacDesktop;
class MediaLibrary;
class PlaylistStore;
class WinPrefs;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(double width, QWidget* parent = nullptr);

    // The content column's width for the main area's width.
    static double columnWidth(double width);
    // Texts of the rows (tests).
    static QString musicDirsText(const QStringList& dirs);
    static QString excludedText(int n);
    static QString pairedText(int n);

    // Flows started from the rows.
    QCoro::Task<> addFolder();
    QCoro::Task<> removeFolder(QString dir);
    QCoro::Task<> importM3u();

    // Tests replace the questions.
    std::function<QCoro::Task<bool>(QString path)> confirmBroad;
    std::function<QCoro::Task<bool>(QString dir)> confirmRemove;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* build();

    QPointer<AppSettings> _settings;
    QPointer<MediaLibrary> _library;
    QPointer<PlaylistStore> _playlists;
    QPointer<MacDesktop> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<WinPrefs> _prefs;
    QScrollArea* _scroll;
    bool _pending = false;
};

}  // namespace orlun
