#pragma once
// The sync screen's list of paired devices: banners on top (sync data reset, playlist
// changes waiting, files that paired devices deleted, files that could not go to the
// trash), the heading "Paired (N)" and one PeerCard per device. Cards are kept by device id
// across refreshes; banners are rebuilt only when their texts change. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "sync/node/peer.h"
#include "ui/sync/courier_view.h"
#include "ui/sync/peer_card.h"

class QLabel;
class QVBoxLayout;

namespace orlun {

class PlaylistChangeSource;
class SyncBase;

class PeerList : public QWidget {
    Q_OBJECT
public:
    // `courier` and `openSelection` must be set (throws ArgumentError otherwise).
    PeerList(SyncBase& base, CourierFactory courier, SelectionOpener openSelection, QWidget* parent = nullptr);
    ~PeerList() override;

    // Shows `peers` in their order.
    void refresh(const std::vector<Peer>& peers);

    // The banner texts now shown, top to bottom.
    QStringList bannerTexts() const;
    QString headingText() const;
    bool emptyShown() const;
    // The card of the device, or null.
    PeerCard* card(const QString& deviceId) const;
    std::vector<PeerCard*> cards() const;

private:
    struct Banner {
        QString text;
        QString action;
        std::function<void()> onAction;
        QString action2;
        std::function<void()> onAction2;
        QStringList names;  // the trash banner's song lines
        bool operator==(const Banner& o) const {
            return text == o.text && action == o.action && action2 == o.action2 && names == o.names;
        }
    };
    std::vector<Banner> bannersOf(SyncBase& base);
    void rebuildBanners();

    QPointer<SyncBase> _base;
    CourierFactory _courier;
    SelectionOpener _openSelection;
    std::unique_ptr<PlaylistChangeSource> _changes;
    std::vector<Banner> _banners;
    bool _bannersBuilt = false;
    QVBoxLayout* _bannerColumn;
    QLabel* _heading;
    QWidget* _empty;
    QVBoxLayout* _cardColumn;
    std::map<QString, PeerCard*> _cards;
    std::vector<QString> _order;
};

}  // namespace orlun
