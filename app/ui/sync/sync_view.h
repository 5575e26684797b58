#pragma once
// The sync screen: the sync switch (remembered in the window preferences before the sync
// service pauses or resumes), the switch that takes in playlist changes of other devices
// without asking, the pairing card, the notices and the list of paired devices. Nothing of
// the sync state is kept here: a sync notification refreshes the content and a one-second
// timer refreshes the whole screen, so countdowns, connection texts and lanes follow;
// fields being typed in and the lanes stay in place across refreshes.
//
// Layout by the main area's width: below 900 the card sits above the column of notices
// and devices (fixed above the scrolling column when the body is at least 560 high, else
// both scroll together); from 900 the card has its own 330-wide scrolling column on the
// left. Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/clock.h"
#include "ui/sync/courier_view.h"
#include "ui/sync/peer_card.h"
#include "widgets/desk_width_follower.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace orlun {

class DeskQrScan;
class DeskSwitch;
class DesktopPrefs;
class MainHead;
class PairingNotices;
class PeerList;
class QrCard;
class SyncBase;

struct SyncViewOptions {
    SyncBase* base = nullptr;         // required
    DesktopPrefs* prefs = nullptr;    // required: remembers the sync switch
    const DeskQrScan* scan = nullptr; // may be null: no camera scanner
    CourierFactory courier;           // required: the lanes' courier
    SelectionOpener openSelection;    // required: opens a device's selection page
};

class SyncView : public QWidget, public DeskWidthFollower {
    Q_OBJECT
public:
    static constexpr double kWideFrom = 900;
    static constexpr double kFixedCardFrom = 560;
    static constexpr double kCardColumn = 330;
    static constexpr qint64 kTickMs = 1000;

    enum class Mode { narrowFixed, narrowScroll, wide };
    static Mode modeFor(double width, double bodyHeight);

    // Throws ArgumentError when a required option is missing.
    SyncView(SyncViewOptions options, double width, QWidget* parent = nullptr);
    ~SyncView() override;

    void followWidths(double mainWidth, double windowWidth) override;
    // Reads the sync state again (what the timer and notifications do).
    void refresh();

    Mode mode() const noexcept { return _mode; }
    bool showsStarting() const noexcept { return !_content; }
    DeskSwitch* pauseSwitch() const noexcept { return _pause; }
    DeskSwitch* autoApplySwitch() const noexcept { return _autoApply; }
    QrCard* qrCard() const noexcept { return _card; }
    PairingNotices* notices() const noexcept { return _notices; }
    PeerList* peerList() const noexcept { return _peers; }
    QScrollArea* cardScroll() const noexcept { return _cardScroll; }
    QScrollArea* columnScroll() const noexcept { return _columnScroll; }
    QScrollArea* allScroll() const noexcept { return _allScroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStarting();
    void buildContent();
    void refreshContent();
    void arrange();
    void tick();
    void firstFrameCheck();

    SyncViewOptions _o;
    QPointer<SyncBase> _base;
    double _width;
    Mode _mode = Mode::narrowScroll;
    bool _arranged = false;
    bool _checked = false;
    ClockTimer _timer;
    QVBoxLayout* _root;
    QWidget* _starting = nullptr;
    QWidget* _content = nullptr;
    DeskSwitch* _pause = nullptr;
    DeskSwitch* _autoApply = nullptr;
    QWidget* _body = nullptr;
    QWidget* _cardHost = nullptr;
    QWidget* _columnHost = nullptr;
    QWidget* _allHost = nullptr;
    QVBoxLayout* _allLayout = nullptr;
    QrCard* _card = nullptr;
    PairingNotices* _notices = nullptr;
    PeerList* _peers = nullptr;
    QScrollArea* _cardScroll = nullptr;
    QScrollArea* _columnScroll = nullptr;
    QScrollArea* _allScroll = nullptr;
};

}  // namespace orlun
