#pragma once
// The page of one paired device's choices: for a phone, which playlists and songs it syncs;
// for another computer, which songs this computer sends it. A header with the device's name,
// a summary card, a playlists card and a songs card grouped by album, artist or folder with
// tick boxes, a filter and whole-list buttons. All edits stay on the page until Save writes
// the changed ones; Cancel, the back button or leaving the page drops them.
//
// The page rebuilds (coalesced on the event loop) after each edit and whenever the sync
// service or the library notifies, so the derived values follow the store while the edits
// stay. Thread: main thread. Nothing here throws: store failures while saving leave the
// page open with its edits.

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/sync/sync_selection_model.h"
#include "ui/sync/sync_selection_store.h"
#include "ui/sync/sync_selection_values.h"
#include "widgets/desk_main_args.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orlun {

class CoverArt;
class ElidedLabel;
class MediaLibrary;
class SyncBase;
class SyncSelectionRowList;

class SyncSelectionPage : public QWidget {
    Q_OBJECT
public:
    // `library` may be null (the song list is empty then). The device id is that of the
    // navigation place ("" when it has none).
    SyncSelectionPage(SyncBase& sync, MediaLibrary* library, QString deviceId, QWidget* parent = nullptr);
    ~SyncSelectionPage() override;

    // What the window frame makes the device selection place's view with: a page for the
    // place's device id over `sync` and `library` (both outlive the views; a null sync gives
    // an empty view).
    static DeskViewFactory viewFactory(SyncBase* sync, MediaLibrary* library);

    SyncSelectionModel& model() noexcept { return _model; }
    SyncSelectionStore& store() noexcept { return _store; }
    const SyncSelectionValues& values() const noexcept { return _values; }
    // Whether the device is paired (else the page shows only the not-paired text).
    bool paired() const noexcept { return _paired; }
    // Builds the page now (otherwise it builds on the next turn of the event loop).
    void rebuildNow();

    // The page's actions, as its controls run them.
    void tickIds(const QStringList& ids);
    QCoro::Task<> untickIds(QStringList ids);
    void tickPlaylist(const QString& playlistId);
    QCoro::Task<> untickPlaylist(QString playlistId);
    void setChip(SyncSelectionModel::Chip chip);
    void setGroupBy(SyncSelectionModel::GroupBy by);
    void setFilter(const QString& text);
    void toggleFolder(const QString& folderPath);
    // Saves and leaves the page (a phone that would lose delivered songs asks first).
    QCoro::Task<> save();
    // Leaves the page without storing anything.
    void cancel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void build();
    // The page's frame (header, scrolling body and its three cards, or the not-paired
    // note), made again only when the device's paired state changed.
    void makeFrame();
    // Empties a card for its next contents, all but `kept`; answers its new column.
    static QVBoxLayout* resetCard(QWidget* card, std::initializer_list<QWidget*> kept);
    static void showMade(QWidget* card);
    void buildSummary();
    void buildPlaylists();
    void buildSongs();
    void addSongRows(QVBoxLayout* column, QWidget* parent);
    void boxTapped(const QStringList& ids);
    void playlistTapped(int row);
    void songRowTapped(int row);
    void arrowTapped(int row);
    void goBack();

    SyncSelectionStore _store;
    QPointer<SyncBase> _sync;
    QPointer<MediaLibrary> _library;
    SyncSelectionModel _model;
    SyncSelectionValues _values;
    SyncSelectionGroupCache _groups;
    bool _paired = false;
    bool _rebuildQueued = false;
    bool _saving = false;
    double _builtWidth = -1;
    QVBoxLayout* _outer = nullptr;
    QWidget* _content = nullptr;
    QScrollArea* _scroll = nullptr;
    bool _framePaired = false;
    QWidget* _body = nullptr;
    ElidedLabel* _title = nullptr;
    QWidget* _summaryCard = nullptr;
    QWidget* _playlistsCard = nullptr;
    QWidget* _songsCard = nullptr;
    QLineEdit* _filterField = nullptr;
    CoverArt* _covers = nullptr;
    // What the last build showed: whether the device is another computer and its name (read
    // again with _paired after the sync service notified), the data taken, the playlist of
    // each playlist row (and whether it was chosen) and the ids under each song row.
    bool _peerStale = true;
    bool _give = false;
    QString _name;
    std::shared_ptr<const SyncSelectionData> _shown;
    std::vector<std::pair<QString, bool>> _shownPlaylists;
    std::vector<QStringList> _shownIds;
    // The rows are kept from build to build and only take their new looks.
    SyncSelectionRowList* _playlistRows = nullptr;
    SyncSelectionRowList* _songRows = nullptr;
};

}  // namespace orlun
