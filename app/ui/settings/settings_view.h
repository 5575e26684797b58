#pragma once
// The settings screen: music folders and what the library shows of them, where received
// songs go, playlist export and import, start-up and tray behaviour, theme, player design,
// language, sync and the about block. Every control writes straight to its owner (window
// preferences, settings, folder library); the screen rebuilds whenever they notify and
// keeps no state of its own. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace orlun {

class AppSettings;
class FolderLibrary;
class Observable;
class DesktopAdapter;
class MediaLibrary;
class PlaylistStore;
class DesktopPrefs;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // A paired computer: its device id, its shown name and whether this computer keeps its
    // songs.
    struct SyncComputer {
        QString id;
        QString name;
        bool keeps = false;
    };
    // What the screen reads of the sync base and the changes it asks of it; the start-up
    // fills these once (settingsSyncHooks). Unset hooks read as "not started".
    struct SyncHooks {
        // Whether the sync base has started.
        std::function<bool()> started;
        // The receive folder in use (known once the sync base has started).
        std::function<QString()> receiveDir;
        // The sync base's notifier: the screen rebuilds when it changes. May answer null.
        std::function<Observable*()> notifier;
        // The number of paired devices (phones and computers).
        std::function<int()> pairedCount;
        // This computer's name as its peers see it; empty when none is stored.
        std::function<QString()> deviceName;
        // Stores the name (a blank one clears it).
        std::function<void(QString)> setDeviceName;
        // The paired computers, in the sync base's order.
        std::function<QList<SyncComputer>()> computers;
        // The number of songs this computer is to hold (of every computer together).
        std::function<int()> wantedCount;
        // Keeps, or stops keeping, the computer's songs on this computer.
        std::function<void(QString id, bool keep)> chooseFiles;
    };
    static SyncHooks& syncHooks();

    explicit SettingsView(double width, QWidget* parent = nullptr);

    // The content column's width for the main area's width.
    static double columnWidth(double width);
    // Texts of the rows (tests).
    static QString musicDirsText(const QStringList& dirs);
    static QString excludedText(int n);
    static QString pairedText(int n);
    static QString deviceNameText(const QString& name);
    static QString keepSongsTitle(const QString& computer);
    static QString keepSongsText(int songs);
    // The description of the receive-folder row: "Starting sync" before the sync base has
    // started, else the folder in use and, when the stored choice differs, the folder used
    // from the next start.
    static QString receiveDirText(bool started, const QString& inUse, const QString& stored);
    // The text of the version and licences block of the licences dialog.
    static QString licencesText();

    // Flows started from the rows.
    QCoro::Task<> addFolder();
    QCoro::Task<> removeFolder(QString dir);
    QCoro::Task<> importM3u();
    QCoro::Task<> pickExcluded();
    QCoro::Task<> changeReceiveDir();
    // Creates the receive folder in use when missing and opens it.
    QCoro::Task<> openReceiveDir();
    // Asks for this computer's name (at most 32 characters) and stores the answer.
    QCoro::Task<> editPcName();
    void showLicences();

    // Tests replace the questions and the folder panel.
    std::function<QCoro::Task<bool>(QString path, bool forReceive)> confirmBroad;
    std::function<QCoro::Task<bool>(QString dir)> confirmRemove;
    std::function<QCoro::Task<std::optional<QString>>(QString title)> pickFolder;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // The content column, built afresh from the owners' present values, section by section.
    struct Form;
    QWidget* build();
    void addLibrarySection(Form& form);
    // A music folder's row, with its show and remove icons.
    void addMusicDirRow(Form& form, const QString& dir);
    void addReceiveDirRow(Form& form);
    void addPlaylistsSection(Form& form);
    void addStartupSection(Form& form);
    void addAppearanceSection(Form& form);
    void addLanguageSection(Form& form);
    void addSyncSection(Form& form);
    void addAboutSection(Form& form);

    QPointer<AppSettings> _settings;
    QPointer<MediaLibrary> _library;
    QPointer<PlaylistStore> _playlists;
    QPointer<DesktopAdapter> _desktop;
    QPointer<FolderLibrary> _folders;
    QPointer<DesktopPrefs> _prefs;
    QScrollArea* _scroll;
    bool _pending = false;
};

}  // namespace orlun
