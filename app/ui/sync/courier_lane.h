#pragma once
// The transfer lane of a device card: while a change exchange or a transfer run with the
// device is live, a dark lane in which the courier carries songs between "This PC" and the
// device, with the song on its way as the title and the counts as the detail line.
// courierLaneFacts works the texts and state out of the run; CourierLane shows them and is
// kept (with its courier's motion) across refreshes. Thread: main thread.

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "ui/sync/courier_view.h"

namespace orlun {

class SyncBase;
class TransferRun;
struct Peer;

// A song id -> (title, artist), either empty when unknown.
using SongText = std::function<std::pair<QString, QString>(const QString& trackId)>;
// The sync store's title and artist of the song; empty before start.
SongText songTextOf(SyncBase& base);

struct LaneFacts {
    CourierState state = CourierState::running;
    bool receiving = false;
    QString title;
    QString detail;  // " " when there is nothing to count
    QString spokenLabel;
    bool operator==(const LaneFacts&) const = default;
};

// `side`: the change exchange's side while one runs; `run`: the live run or null.
LaneFacts courierLaneFacts(const std::optional<QString>& side, const TransferRun* run, bool paused,
                           const QString& name, const SongText& song);

class CourierLane : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kFill = 0xFF18222E;
    static constexpr quint32 kTextColor = 0xFFE8F2F8;
    static constexpr quint32 kDefaultColor = 0xFF7FD6FF;

    // `courier` must be set (throws ArgumentError otherwise).
    CourierLane(const CourierFactory& courier, QWidget* parent = nullptr);

    // Reads the peer's exchange and run again and passes the new look to the courier.
    void refresh(SyncBase& base, const Peer& peer, const QString& name);
    CourierView* courier() const noexcept { return _courier; }
    const LaneFacts& facts() const noexcept { return _facts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CourierView* _courier;
    LaneFacts _facts;
};

}  // namespace orlun
