#pragma once
// StoreSelection: per-device selections of songs and playlists, the songs a device wants,
// the songs a base keeps, exclusion tests, the device view and the selection summaries.
//
// Part of SyncStore (reached through SyncStore::selection()). Thread: the store's loop only.

#include "sync/store/device_view.h"
#include "sync/store/store_types.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace orlun {

class SyncStore;

class StoreSelection {
public:
    explicit StoreSelection(SyncStore& store) : _s(store) {}
    StoreSelection(const StoreSelection&) = delete;
    StoreSelection& operator=(const StoreSelection&) = delete;

    void setTrackSelection(const QString& trackId, bool include,
                           const std::optional<QString>& forDevice = std::nullopt);
    void setPlaylistSelection(const QString& playlistId, bool include,
                              const std::optional<QString>& forDevice = std::nullopt);
    void setSelectionMode(SelectionMode mode,
                          const std::optional<QString>& forDevice = std::nullopt);
    SelectionMode selectionMode(const QString& deviceId);
    // Target kind -> (target id -> include).
    std::map<QString, std::map<QString, bool>> selections(const QString& deviceId);
    std::set<QString> wantedTracks(const QString& deviceId);
    std::set<QString> baseWantedTracks(const std::set<QString>& baseIds);
    bool isExcludedOn(const QString& deviceId, const QString& trackId);
    bool isExcludedHere(const QString& trackId);
    std::set<QString> devicesExcluding(const QString& trackId);
    std::shared_ptr<DeviceView> deviceView();
    SelectionSummary selectionSummary(const QString& deviceId);

private:
    friend class SyncStore;

    QString _selOwner(const std::optional<QString>& forDevice);
    struct PlaylistSel {
        bool include = false;
        QString hlc;
    };
    std::map<QString, PlaylistSel> _playlistSelections(const QString& deviceId);
    std::set<QString> _liveCanonicalIds();

    SyncStore& _s;
    std::shared_ptr<DeviceView> _deviceView;
    qint64 _deviceViewAt = -1;
    std::map<QString, std::pair<qint64, SelectionSummary>> _summaries;
};

}  // namespace orlun
