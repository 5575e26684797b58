/*
 * Builds the sync page and keeps it in step with the sync service. Until the service has started,
 * a waiting text stands in; a repeating tick then swaps in the real content, and from there both
 * ticks and the service's change signal lead to refreshContent. The pairing card and the column of
 * notices and devices are made once and moved by arrange() between three scroll arrangements,
 * chosen from the page's width and the body's height. Showing the page also schedules a single
 * check that may create a pairing invite.
 */
#include "ui/sync/sync_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/dual_text.h"
#include "core/errors.h"
#include "settings/desktop_prefs.h"
#include "sync/base/playlist_change_text.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "ui/sync/pairing_notices.h"
#include "ui/sync/peer_list.h"
#include "ui/sync/qr_card.h"
#include "widgets/desk_switch.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

constexpr int kGap = 20;

QString syncTitle() { return dt(QStringLiteral("同期"), QStringLiteral("Sync")); }

// The inner widget follows the area's width, so content wraps instead of scrolling sideways.
QScrollArea* scrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    return area;
}

// Every paired device of the peer book, ordered by device id.
std::vector<Peer> listedPeers(SyncBase& base) {
    // The node is touched only once the stack has started; until then the list is empty.
    if (!base.stack().started) return {};
    std::vector<Peer> peers = base.stack().node().book().all();
    // Sorting by id gives the rows a fixed order, whatever order the book returns them in.
    std::stable_sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) { return a.deviceId < b.deviceId; });
    return peers;
}

}  // namespace

// Height matters only below kWideFrom: a narrow page keeps the card fixed when the body is tall
// enough, and otherwise card and column scroll together.
SyncView::Mode SyncView::modeFor(double width, double bodyHeight) {
    if (width >= kWideFrom) return Mode::wide;
    return bodyHeight >= kFixedCardFrom ? Mode::narrowFixed : Mode::narrowScroll;
}

// Members are initialized before the checks in the body run, which is why the timer's clock falls
// back to the system one when base is null; the constructor then throws.
SyncView::SyncView(SyncViewOptions options, double width, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _base(_o.base), _width(width),
      _timer(_o.base ? _o.base->stack().clock() : Clock::system()) {
    if (!_o.base) throw ArgumentError(QStringLiteral("SyncView needs the sync service"));
    if (!_o.prefs) throw ArgumentError(QStringLiteral("SyncView needs the window preferences"));
    if (!_o.courier) throw ArgumentError(QStringLiteral("SyncView needs a courier"));
    if (!_o.openSelection) throw ArgumentError(QStringLiteral("SyncView needs a selection opener"));
    setObjectName(QStringLiteral("syncView"));
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(20, 16, 20, 16);
    _root->setSpacing(0);
    if (_base->stack().started) buildContent();
    else buildStarting();
    // A change signal refreshes existing content only. Switching from the waiting text to the
    // content is left to refresh(), which the tick calls.
    connect(_base, &Observable::changed, this, [this] {
        if (_content) refreshContent();
    });
    _timer.start(kTickMs, [this] { tick(); });
}

SyncView::~SyncView() { _timer.stop(); }

void SyncView::tick() {
    // Armed again before the refresh, so the next tick is already due whatever the refresh does.
    _timer.start(kTickMs, [this] { tick(); });
    refresh();
}

void SyncView::refresh() {
    if (!_base) return;
    if (!_content && _base->stack().started) {
        // buildContent() refreshes and arranges by itself, so nothing more is needed in this pass.
        buildContent();
        return;
    }
    if (_content) refreshContent();
}

void SyncView::followWidths(double mainWidth, double) {
    // Only the main width counts here; changes in height reach arrange() through the resize
    // events.
    if (mainWidth == _width) return;
    _width = mainWidth;
    arrange();
}

void SyncView::buildStarting() {
    _starting = new QWidget(this);
    auto* column = new QVBoxLayout(_starting);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new MainHead(syncTitle(), {}, {}, {}, _starting));
    column->addStretch(1);
    QLabel* wait = styledLabel(dt(QStringLiteral("同期の準備中…"), QStringLiteral("Starting sync…")), ds(13),
                               OrPalette::of(parentWidget() ? parentWidget() : this).textDim, _starting);
    wait->setObjectName(QStringLiteral("syncStarting"));
    wait->setAlignment(Qt::AlignCenter);
    column->addWidget(wait, 0, Qt::AlignCenter);
    column->addStretch(1);
    _root->addWidget(_starting);
}

void SyncView::buildContent() {
    if (_starting) {
        _root->removeWidget(_starting);
        _starting->hide();
        // Hidden at once but deleted from the event loop, so the waiting text is gone from view
        // before the new content appears.
        _starting->deleteLater();
        _starting = nullptr;
    }
    SyncBase& base = *_base;
    const OrPalette& pal = OrPalette::of(parentWidget() ? parentWidget() : this);
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The sync switch: remembered first, then sync pauses or resumes.
    auto* pauseRow = new QWidget(_content);
    auto* pauseLayout = new QHBoxLayout(pauseRow);
    pauseLayout->setContentsMargins(0, 0, 0, 0);
    pauseLayout->setSpacing(8);
    pauseLayout->addWidget(styledLabel(syncTitle(), ds(12.5), pal.text, pauseRow));
    QPointer<SyncBase> sync = _base;
    DesktopPrefs* prefs = _o.prefs;
    // The switch shows "sync on" while the setting stores "paused", so the value is inverted in
    // both directions: switching on stores false.
    _pause = new DeskSwitch(!base.stack().paused, [sync, prefs](bool on) {
        prefs->setSyncPaused(!on);
        if (sync) sync->setPaused(!on);
    }, pauseRow);
    _pause->setObjectName(QStringLiteral("syncSwitch"));
    pauseLayout->addWidget(_pause);
    column->addWidget(new MainHead(syncTitle(),
                                   dt(QStringLiteral("同じ Wi-Fi の端末と、曲・プレイリスト・再生回数を同期します"),
                                      QStringLiteral("Keep songs, playlists and play counts in step with devices on the same Wi-Fi")),
                                   {}, {pauseRow}, _content));

    // Taking in playlist changes without asking.
    auto* autoRow = new QHBoxLayout();
    autoRow->setContentsMargins(0, 4, 0, 8);
    autoRow->setSpacing(8);
    autoRow->addStretch(1);
    auto* autoLabel = new ElidedLabel(autoApplyAllTitle(), ds(12.5), [](const OrPalette& p) { return p.text; }, _content);
    autoLabel->setToolTip(autoApplyAllDesc());
    autoRow->addWidget(autoLabel, 0, Qt::AlignVCenter);
    _autoApply = new DeskSwitch(false, [this, sync](bool on) {
        if (sync && sync->mirror()) sync->mirror()->setAutoApplyAll(on);
        // Reads the real state back after the click. When there is no mirror to take the setting,
        // this turns the switch off again.
        refreshContent();
    }, _content);
    _autoApply->setObjectName(QStringLiteral("autoApplySwitch"));
    _autoApply->setToolTip(autoApplyAllDesc());
    autoRow->addWidget(_autoApply, 0, Qt::AlignVCenter);
    column->addLayout(autoRow);

    // The body: the pairing card and the column of notices and devices.
    _body = new QWidget(_content);
    _body->setObjectName(QStringLiteral("syncBody"));
    // The body can change height while the page itself keeps its size, for instance when the rows
    // above it grow, so its own resizes are watched as well.
    _body->installEventFilter(this);
    column->addWidget(_body, 1);
    _cardHost = new QWidget(_body);
    auto* cardLayout = new QVBoxLayout(_cardHost);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    _card = new QrCard(base, _o.scan, _cardHost);
    cardLayout->addWidget(_card);
    cardLayout->addStretch(1);
    _columnHost = new QWidget(_body);
    auto* columnLayout = new QVBoxLayout(_columnHost);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    _notices = new PairingNotices(base, _columnHost);
    columnLayout->addWidget(_notices);
    _peers = new PeerList(base, _o.courier, _o.openSelection, _columnHost);
    columnLayout->addWidget(_peers);
    columnLayout->addStretch(1);
    _cardScroll = scrollArea(_body);
    _cardScroll->setObjectName(QStringLiteral("cardScroll"));
    // A bar that is always present keeps the card's usable width constant, whether or not its
    // content overflows.
    _cardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _columnScroll = scrollArea(_body);
    _columnScroll->setObjectName(QStringLiteral("columnScroll"));
    _allScroll = scrollArea(_body);
    _allScroll->setObjectName(QStringLiteral("allScroll"));
    // Made without a parent because setWidget() below hands it over to the scroll area.
    _allHost = new QWidget();
    _allLayout = new QVBoxLayout(_allHost);
    _allLayout->setContentsMargins(0, 0, 0, 0);
    _allLayout->setSpacing(kGap);
    _allScroll->setWidget(_allHost);
    _root->addWidget(_content);
    // Makes the first arrange() place the hosts even if the mode equals the initial value of
    // _mode.
    _arranged = false;
    // Filled before arranging, because the fixed card's height is measured from its content.
    refreshContent();
    _content->show();
    arrange();
}

void SyncView::showEvent(QShowEvent* event) {
    // Several shows may queue several checks before the first one runs; firstFrameCheck() tests
    // _checked again, so only one takes effect.
    QWidget::showEvent(event);
    // One invite check per visit, after the first frame; a screen still starting then makes
    // none.
    if (!_checked) QTimer::singleShot(0, this, [this] { firstFrameCheck(); });
}

void SyncView::firstFrameCheck() {
    if (_checked || !_base) return;
    // Set before the conditions are looked at, so a page that is still starting, paused or not
    // listening uses up its check without making an invite.
    _checked = true;
    SyncBase& base = *_base;
    // An invite that still has time left is kept; a new one is made only when nothing remains.
    if (base.stack().started && base.stack().listening && !base.stack().paused && base.pairing().inviteLeftMs() == 0) {
        try {
            base.pairing().newInvite();
        } catch (const std::exception&) {
            // Paused meanwhile: the card says so.
        }
    }
}

void SyncView::refreshContent() {
    // The service may be gone or stopped while the page is still open, so all three conditions are
    // tested at each call.
    SyncBase* base = _base;
    // A stopping sync service has closed its store: the screen keeps what it last showed.
    if (!base || !_content || !base->stack().started) return;
    _pause->setOn(!base->stack().paused);
    // With no mirror the switch reads off.
    _autoApply->setOn(base->mirror() && base->mirror()->autoApplyAll());
    _card->refresh();
    _notices->refresh();
    _peers->refresh(listedPeers(*base));
}

bool SyncView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) arrange();
    return QWidget::eventFilter(watched, event);
}

void SyncView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void SyncView::arrange() {
    if (!_body) return;
    // Applies pending layout changes first; otherwise the body's height could be stale and lead to
    // the wrong mode.
    _content->layout()->activate();
    const Mode mode = modeFor(_width, _body->height());
    // Widgets move only when the mode changes. A plain resize skips to the geometry below and
    // leaves the scroll areas' contents in place.
    if (!_arranged || mode != _mode) {
        _arranged = true;
        _mode = mode;
        // Take the card and the column out of wherever they were.
        for (QScrollArea* area : {_cardScroll, _columnScroll}) {
            // takeWidget() gives up ownership and leaves the host without a parent, so it is put
            // under the body at once instead of becoming a loose top-level widget.
            if (QWidget* w = area->takeWidget()) w->setParent(_body);
        }
        // Removing from the layout does nothing for a host that isn't in it, so the previous mode
        // need not be known.
        _allLayout->removeWidget(_cardHost);
        _allLayout->removeWidget(_columnHost);
        switch (mode) {
            case Mode::wide:
                _cardScroll->setWidget(_cardHost);
                _columnScroll->setWidget(_columnHost);
                break;
            case Mode::narrowFixed:
                // Coming from narrowScroll, the card still belongs to _allHost, which is about to
                // be hidden; it must sit directly on the body to be seen.
                _cardHost->setParent(_body);
                _columnScroll->setWidget(_columnHost);
                break;
            case Mode::narrowScroll:
                _allLayout->addWidget(_cardHost);
                _allLayout->addWidget(_columnHost);
                break;
        }
        // Changing a widget's parent hides it, so both hosts are shown again after the move.
        _cardHost->show();
        _columnHost->show();
        _cardScroll->setVisible(mode == Mode::wide);
        _columnScroll->setVisible(mode != Mode::narrowScroll);
        _allScroll->setVisible(mode == Mode::narrowScroll);
    }
    const int w = _body->width();
    const int h = _body->height();
    switch (_mode) {
        case Mode::wide: {
            const int left = int(kCardColumn);
            _cardScroll->setGeometry(0, 0, left, h);
            // The column gets what remains beside the card and the gap, but never a negative
            // width.
            _columnScroll->setGeometry(left + kGap, 0, std::max(0, w - left - kGap), h);
            break;
        }
        case Mode::narrowFixed: {
            // Prefers the height the card needs at this width and falls back to its size hint when
            // it reports none, capped at the body's height.
            const int cardH = std::min(h, _cardHost->heightForWidth(w) > 0 ? _cardHost->heightForWidth(w)
                                                                           : _cardHost->sizeHint().height());
            _cardHost->setGeometry(0, 0, w, cardH);
            // With h = 700 and a card of 300, the column starts at 320 and is 380 high. With h =
            // 310 the remainder would be -10, so the column gets 0.
            _columnScroll->setGeometry(0, cardH + kGap, w, std::max(0, h - cardH - kGap));
            break;
        }
        case Mode::narrowScroll: _allScroll->setGeometry(0, 0, w, h); break;
    }
}

}  // namespace orlun
