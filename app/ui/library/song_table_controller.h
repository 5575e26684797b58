#pragma once
// SongTableController: the sort order, the column choices and the selection of one song
// table. Sort and column choices persist, when the controller has a key, as one JSON text
// under "win.table.<key>" in the preferences store; the stored state is read on a later
// turn of the event loop, so a new table first shows the defaults. Every mutation notifies.
// Thread: main thread.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/observable.h"
#include "library/track.h"
#include "ui/library/song_col.h"

namespace orlun {

class DesktopPrefs;

// One visible column: none is the number column; width 0 takes the remaining width.
struct TableColumn {
    std::optional<SongCol> col;
    int width = 0;
    bool operator==(const TableColumn&) const = default;
};

// Sort keys of the texts that sort passes have met, with the ranks of the keys (equal keys
// share a rank): a key is computed once per distinct text, and a pass over texts met before
// compares integers without sorting any key again.
class SortKeyCache {
public:
    int idOf(const QString& text);
    // Ranks by id; re-ranked only after new texts came in.
    const std::vector<int>& ranks();
    qsizetype size() const noexcept { return static_cast<qsizetype>(_keys.size()); }
    qsizetype held() const noexcept { return static_cast<qsizetype>(_held.size()); }
    void clear();

private:
    using DataKey = std::pair<const QChar*, qsizetype>;
    QHash<DataKey, int> _byData;
    std::vector<QString> _held;
    QHash<QString, int> _ids;
    std::vector<QString> _keys;
    std::vector<int> _rank;
    bool _dirty = false;
};

class SongTableController : public Observable {
    Q_OBJECT
public:
    using PlaysOf = std::function<std::optional<int>(const Track&)>;

    // `prefs` may be null (nothing persists then); the default sort is by artist.
    explicit SongTableController(DesktopPrefs* prefs, std::optional<QString> prefsKey = std::nullopt,
                                 std::optional<SongCol> sort = SongCol::artist,
                                 QObject* parent = nullptr);

    const std::optional<QString>& prefsKey() const noexcept { return _prefsKey; }
    std::optional<SongCol> sort() const noexcept { return _sort; }
    bool ascending() const noexcept { return _ascending; }
    // Explicit column choices, in the order they were first made.
    const QList<std::pair<SongCol, bool>>& colChoices() const noexcept { return _choices; }
    std::optional<bool> choiceOf(SongCol col) const;

    // None is track order. Without `ascending`, the same column flips the direction and a
    // new one starts descending for plays and added, ascending otherwise.
    void sortBy(std::optional<SongCol> col, std::optional<bool> ascending = std::nullopt);
    void setColumn(SongCol col, bool shown);
    void resetColumns();

    // Whether a column counts as shown for a window this wide (the columns menu's marks).
    bool isShown(SongCol col, double windowWidth) const;

    // The list to show: sorted, missing songs last. Answers the previous result for the
    // same list object and settings.
    QList<Track> sorted(const QList<Track>& tracks, const PlaysOf& playsOf, int playsVersion);

    // ---- selection (never persisted) ----
    const QSet<qint64>& selectedIds() const noexcept { return _selected; }
    QSet<qint64>& selectedIds() noexcept { return _selected; }
    std::optional<int> anchorIndex;
    std::optional<int> focusIndex;
    // Tells the listeners that the selection, anchor or focus changed.
    void notify() { notifyChanged(); }

    // The JSON text written for the current state.
    QString encode() const;
    // Applies a stored text as the load does; answers false where it stopped on a fault.
    bool apply(const QString& text);

private:
    void save();
    void load();

    QPointer<DesktopPrefs> _prefs;
    std::optional<QString> _prefsKey;
    std::optional<SongCol> _sort;
    bool _ascending = true;
    QList<std::pair<SongCol, bool>> _choices;
    QSet<qint64> _selected;

    struct Memo {
        QList<Track> input;  // keeps the input's buffer alive, so its address stays unique
        const Track* data = nullptr;
        qsizetype size = -1;
        std::optional<SongCol> sort;
        bool ascending = true;
        int plays = 0;
        QList<Track> result;
    };
    std::optional<Memo> _memo;
    SortKeyCache _keys;
};

// The visible columns of a table (see the fitting rules in the .cpp).
QList<TableColumn> tableColumns(const SongTableController& controller, bool showThisPc,
                                bool inAlbum, double available, double windowWidth);

// Sorts without the list memo (the controller's pass); `cache` keeps keys between passes.
QList<Track> sortSongs(const QList<Track>& tracks, std::optional<SongCol> sort, bool ascending,
                       const SongTableController::PlaysOf& playsOf, SortKeyCache* cache = nullptr);

}  // namespace orlun
