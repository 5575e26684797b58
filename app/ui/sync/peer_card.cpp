/*
 * Shows one paired device as a column of four parts: head, transfer lane, run list and the rest
 * with its choices and buttons. The card stays empty until refresh(), which derives PeerCardFacts
 * from the peer and the sync state. Head and rest are thrown away and rebuilt when the facts, the
 * name or the device differ; lane and run list are permanent widgets that are updated and shown or
 * hidden. The button handlers carry copied ids and guarded pointers, so a tap stays harmless when
 * the card or the SyncBase has gone.
 */
#include "ui/sync/peer_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/errors.h"
#include "sync/base/sync_base.h"
#include "sync/node/sync_node.h"
#include "ui/sync/courier_lane.h"
#include "ui/sync/peer_card_dialogs.h"
#include "ui/sync/run_list.h"
#include "ui/sync/sync_frame.h"
#include "ui/sync/sync_helpers.h"
#include "ui/sync/sync_update_note.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/elided_label.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "core/dual_text.h"

namespace orlun {

namespace {

// Ordered alpha, red, green, blue, as QColor::fromRgba() reads it; the leading FF makes it opaque.
constexpr quint32 kConnectedDot = 0xFF2FBF71;

// A filled circle, 7 px across, whose colour is fixed at construction. A change of connection
// shows up because rebuildHead() makes a new one.
class Dot : public QWidget {
public:
    Dot(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(7, 7); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _color;
};

// Works on a copy, so the palette's own colour keeps its alpha.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// A small box with a label, a bold value and an optional third line; an empty `third` adds no
// label at all. The stretch at the bottom keeps the text at the top when a neighbouring tile with
// three lines makes the row taller.
QWidget* tile(const QString& label, const QString& value, const QString& third, QWidget* parent) {
    const OrPalette& pal = OrPalette::of(parent);
    auto* box = new SyncFrame(withAlpha(pal.border, 0.3), std::nullopt, 8, 1, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    column->addWidget(styledLabel(label, ds(11), pal.textDim, box));
    column->addWidget(styledLabel(value, ds(12.5).withWeight(700), pal.text, box));
    if (!third.isEmpty()) column->addWidget(styledLabel(third, ds(11), pal.textDim, box));
    column->addStretch(1);
    return box;
}

}  // namespace

PeerCard::PeerCard(SyncBase& base, const CourierFactory& courier, SelectionOpener openSelection, QWidget* parent)
    : QWidget(parent), _base(&base), _openSelection(std::move(openSelection)) {
    // Checked here because the Choose button later calls the opener without a test. The member is
    // tested, not the parameter, which has already been moved from.
    if (!_openSelection) throw ArgumentError(QStringLiteral("PeerCard needs a selection opener"));
    setObjectName(QStringLiteral("peerCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    // syncCard() returns the card widget and hands its content layout back through `column`; the
    // four parts go into that layout in the order they appear on screen.
    QWidget* card = syncCard(this, &column);
    outer->addWidget(card);
    _head = new QVBoxLayout();
    _head->setContentsMargins(0, 0, 0, 0);
    _head->setSpacing(0);
    column->addLayout(_head);
    _laneHolder = new QWidget(card);
    auto* laneLayout = new QVBoxLayout(_laneHolder);
    // The 10 px gap above the lane belongs to its holder, so hiding the holder removes the gap as
    // well. The run list's holder works the same way.
    laneLayout->setContentsMargins(0, 10, 0, 0);
    _lane = new CourierLane(courier, _laneHolder);
    laneLayout->addWidget(_lane);
    column->addWidget(_laneHolder);
    _runHolder = new QWidget(card);
    auto* runLayout = new QVBoxLayout(_runHolder);
    runLayout->setContentsMargins(0, 10, 0, 0);
    _runList = new RunList(_runHolder);
    runLayout->addWidget(_runList);
    column->addWidget(_runHolder);
    _rest = new QVBoxLayout();
    _rest->setContentsMargins(0, 0, 0, 0);
    _rest->setSpacing(0);
    column->addLayout(_rest);
    _laneHolder->hide();
    _runHolder->hide();
}

// Meant to be called often: with unchanged facts the head and rest widgets survive, so a button is
// not replaced under the pointer. Without a SyncBase the card keeps what it last showed.
void PeerCard::refresh(const Peer& peer, const QString& name) {
    SyncBase* base = _base;
    if (!base) return;
    // Compared before _peer is overwritten. Two devices can have equal facts, and without this
    // test the buttons would keep acting on the previous device's id.
    const bool sameDevice = _peer.deviceId == peer.deviceId && _peer.role == peer.role && _peer.platform == peer.platform;
    _peer = peer;
    const bool renamed = name != _name;
    _name = name;
    // The current time comes from the sync stack's clock, not directly from the system, and is
    // paired with the system's time zone.
    PeerCardFacts facts = peerCardFacts(peerCardInputOf(*base, peer, name), QDateTime::fromMSecsSinceEpoch(base->stack().clock().nowMs()),
                                        QTimeZone::systemTimeZone());
    // Has to be worked out before _facts is replaced on the next line. _built forces the first
    // build even if the facts equal the default ones.
    const bool changed = !_built || !sameDevice || renamed || !(facts == _facts);
    _facts = std::move(facts);
    if (changed) {
        _built = true;
        rebuildHead();
        rebuildRest();
    }

    // The lane and the run list stay in place; only their contents follow.
    const TransferRun* run = base->stack().started ? base->sessions().liveRun(peer.deviceId) : nullptr;
    // A run without items counts as no run. When this is true `run` is not null, which the run
    // list's refresh below relies on.
    const bool hasItems = run && !run->items().empty();
    // An exchange under way shows the lane before there is anything to list. Since items alone
    // also suffice, the run list is not shown without the lane: exchanging with 0 items gives lane
    // only, 3 items give both.
    const bool lane = base->stack().started && (base->sessions().exchangingSide(peer.deviceId).has_value() || hasItems);
    if (lane) _lane->refresh(*base, peer, name);
    _laneHolder->setVisible(lane);
    if (hasItems) _runList->refresh(*run, songTextOf(*base));
    _runHolder->setVisible(hasItems);
}

// Empties a layout for a rebuild. Widgets are hidden at once but deleted later, from the event
// loop, because a rebuild could be set off by the handler of a button that sits inside; deleting
// that button directly would destroy it while it is still running.
void PeerCard::clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A layout does not delete the widgets it arranges, so those of a nested layout are taken
        // out and disposed of before the layout goes.
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* w = child->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete child;
            }
        }
        // Frees the layout item, not the widget it held. For a nested layout the item is the
        // layout object itself.
        delete item;
    }
}

// All content hangs under one holder widget, so the next clear() has a single widget to remove and
// the labels, tiles and inner layouts go with it.
void PeerCard::rebuildHead() {
    clear(_head);
    auto* holder = new QWidget(this);
    const OrPalette& pal = OrPalette::of(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    // Any role other than "base" gets the phone icon.
    const bool base = _peer.role == QLatin1String("base");
    header->addWidget(new OrIcon(base ? DeskIcons::pc() : DeskIcons::phone(), 20, pal.text, std::nullopt, holder), 0,
                      Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* title = new ElidedLabel(_name, ds(14).withWeight(700), [](const OrPalette& p) { return p.text; }, holder);
    title->setObjectName(QStringLiteral("peerName"));
    names->addWidget(title);
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    line->addWidget(new Dot(_facts.connected ? QColor::fromRgba(kConnectedDot) : pal.textDim, holder), 0, Qt::AlignVCenter);
    QLabel* connection = styledLabel(_facts.connection, ds(11.5), pal.textDim, holder);
    connection->setObjectName(QStringLiteral("connection"));
    line->addWidget(connection, 1);
    names->addLayout(line);
    header->addLayout(names, 1);
    column->addLayout(header);
    column->addSpacing(10);

    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    // The equal stretch of 1 gives the three tiles the same share of the width. This one passes no
    // third line, as there is no byte count for a time.
    tiles->addWidget(tile(dt(QStringLiteral("最終同期"), QStringLiteral("Last sync")), _facts.lastSync, {}, holder), 1);
    tiles->addWidget(tile(dt(QStringLiteral("送信"), QStringLiteral("Sent")), _facts.sent, _facts.sentBytes, holder), 1);
    tiles->addWidget(tile(dt(QStringLiteral("受信"), QStringLiteral("Received")), _facts.received, _facts.receivedBytes, holder), 1);
    column->addLayout(tiles);
    _head->addWidget(holder);
}

// Builds the part below the lane from _facts, top to bottom. Optional blocks bring their own
// spacing, so an absent block leaves no gap. Handlers take `id` by value and do not read _peer,
// which a later refresh() may change.
void PeerCard::rebuildRest() {
    clear(_rest);
    auto* holder = new QWidget(this);
    const OrPalette& pal = OrPalette::of(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<SyncBase> sync = _base;
    QPointer<PeerCard> self(this);
    const QString id = _peer.deviceId;
    const bool base = _peer.role == QLatin1String("base");

    // A tap asks the session to cancel and leaves the card alone; the row goes when a refresh()
    // finds showCancel false.
    if (_facts.showCancel) {
        column->addSpacing(10);
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        row->addWidget(styledLabel(_facts.cancelText, ds(12), pal.textDim, holder, true), 1);
        auto* cancel = new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                                      [sync, id] { if (sync) sync->sessions().cancelSync(id); }, {}, false, true, pal.danger, holder);
        cancel->setObjectName(QStringLiteral("cancelSync"));
        row->addWidget(cancel, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    column->addSpacing(10);

    // The open question takes precedence: if both flags were set, the keep row with its Change
    // button would not appear.
    if (_facts.showBaseChoice) {
        auto* box = new SyncFrame(withAlpha(pal.accent, 0.08), withAlpha(pal.accent, 0.4), 10, 1, holder);
        box->setObjectName(QStringLiteral("baseChoice"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(0);
        inner->addWidget(styledLabel(dt(_name + QStringLiteral(" の曲もこのパソコンに置きますか？"),
                                        QStringLiteral("Keep ") + _name + QStringLiteral("'s songs on this PC too?")),
                                     ds(13.5).withWeight(700), pal.text, box, true));
        inner->addSpacing(4);
        inner->addWidget(styledLabel(
            dt(QStringLiteral("選ぶまで、曲のファイルは同期しません（プレイリストと再生回数は同期します）。「置かない」を選ぶと、曲のファイルはやり取りせず、曲の一覧・プレイリスト・再生回数だけそろえます。あとから設定で変更できます"),
               QStringLiteral("Song files are not synced until you choose (playlists and play counts are). If you choose Don't keep, no song files are exchanged; only the song list, playlists and play counts are kept in sync. You can change this later in Settings")),
            ds(12).withHeight(1.5), pal.textDim, box, true));
        inner->addSpacing(10);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        buttons->addStretch(1);
        // Makes the handler for either answer: choose(false) stores "Don't keep", choose(true)
        // stores "Keep". The box itself stays until a refresh() brings facts that no longer ask.
        const auto choose = [sync, id](bool keep) { return [sync, id, keep] { if (sync) sync->pairing().chooseBaseFiles(id, keep); }; };
        auto* no = new DeskButton(dt(QStringLiteral("置かない"), QStringLiteral("Don't keep")), choose(false), {}, false, true,
                                  std::nullopt, box);
        no->setObjectName(QStringLiteral("dontKeepBase"));
        auto* yes = new DeskButton(dt(QStringLiteral("置く"), QStringLiteral("Keep")), choose(true), {}, true, true, std::nullopt, box);
        yes->setObjectName(QStringLiteral("keepBase"));
        buttons->addWidget(no);
        buttons->addWidget(yes);
        inner->addLayout(buttons);
        column->addWidget(box);
        column->addSpacing(8);
    } else if (_facts.showKeepRow) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        QLabel* keep = styledLabel(_facts.keepRow, ds(12.5), pal.text, holder);
        keep->setObjectName(QStringLiteral("keepRow"));
        row->addWidget(keep, 1);
        // A local copy lets the handler own the name, so the dialog opens with the name this row
        // was built for.
        const QString name = _name;
        auto* change = new DeskButton(dt(QStringLiteral("変更"), QStringLiteral("Change")), [self, sync, id, name] {
            if (self) startDetached(changeBaseFiles(self, sync, id, name));
        }, {}, false, true, std::nullopt, holder);
        change->setObjectName(QStringLiteral("changeBase"));
        row->addWidget(change);
        column->addLayout(row);
        column->addSpacing(8);
    }

    // The note needs the running node for its verdict, so the stack must be started. If it is not,
    // the branch below shows the state line instead, provided there is one; the two do not appear
    // together.
    if (_facts.showUpdateNote && _base && _base->stack().started) {
        UpdateNoteFacts note;
        note.verdict = _base->stack().node().compatibilityWith(id);
        note.name = _name;
        // The platform known to the sync base wins; the one stored with the peer fills in when
        // there is none.
        note.platform = peerInfoOf(*_base)(id).second.value_or(_peer.platform);
        note.phone = !base;
        auto* widget = new SyncUpdateNote(note, {}, true, holder);
        widget->setObjectName(QStringLiteral("updateNote"));
        column->addWidget(widget);
        column->addSpacing(8);
    } else if (!_facts.stateLine.isEmpty()) {
        QLabel* state = styledLabel(_facts.stateLine, ds(12), _facts.stateWarn ? pal.warn : pal.textDim, holder, true);
        state->setObjectName(QStringLiteral("stateLine"));
        column->addWidget(state);
        column->addSpacing(8);
    }
    for (const QString& note : _facts.notes) {
        column->addWidget(styledLabel(note, ds(12), pal.warn, holder, true));
        column->addSpacing(8);
    }
    if (!_facts.heldBack.isEmpty()) {
        QLabel* held = styledLabel(_facts.heldBack, ds(12), pal.textDim, holder, true);
        held->setObjectName(QStringLiteral("heldBack"));
        column->addWidget(held);
        column->addSpacing(8);
    }

    // Sets the box further apart for a computer: below a keep row the gap is 8 + 8 = 16 px, while
    // for another role a preceding block leaves 8.
    if (base) column->addSpacing(8);
    auto* gets = new SyncFrame(Qt::transparent, pal.border, 10, 1, holder);
    gets->setObjectName(QStringLiteral("getsBox"));
    auto* getsRow = new QHBoxLayout(gets);
    getsRow->setContentsMargins(12, 8, 12, 8);
    getsRow->setSpacing(0);
    getsRow->addWidget(new OrIcon(DeskIcons::list(), 15, pal.text, std::nullopt, gets), 0, Qt::AlignVCenter);
    getsRow->addSpacing(8);
    getsRow->addWidget(styledLabel(_facts.getsTitle, ds(12.5).withWeight(700), pal.text, gets));
    getsRow->addSpacing(12);
    auto* summary = new ElidedLabel(_facts.getsSummary, ds(12), [](const OrPalette& p) { return p.textDim; }, gets);
    summary->setObjectName(QStringLiteral("getsSummary"));
    // The summary takes the spare width and is elided when too long, so the Choose button keeps
    // its place.
    getsRow->addWidget(summary, 1);
    // The handler owns this copy of the opener, so it does not reach into the card for it; `self`
    // is still checked, because the card is passed along as an argument.
    const SelectionOpener open = _openSelection;
    auto* choose = new DeskButton(dt(QStringLiteral("選択"), QStringLiteral("Choose")), [self, open, id] {
        if (self) open(self, id);
    }, {}, true, true, std::nullopt, gets);
    choose->setObjectName(QStringLiteral("chooseSongs"));
    getsRow->addWidget(choose);
    column->addWidget(gets);

    column->addSpacing(8);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    QLabel* status = styledLabel(_facts.status, ds(11.5), _facts.statusWarn ? pal.warn : pal.textDim, holder);
    status->setObjectName(QStringLiteral("status"));
    bottom->addWidget(status, 1);
    if (_facts.showSyncNow) {
        // A button that is shown but not enabled is switched off twice, by an empty handler and by
        // setEnabled(false). The action takes no device id: it starts a round for the paired
        // computers, not for this card's device alone.
        std::function<void()> tap;
        if (_facts.syncNowEnabled) tap = [sync] { if (sync) startDetached(sync->rounds().syncBasesNow()); };
        auto* now = new DeskButton(dt(QStringLiteral("今すぐ同期"), QStringLiteral("Sync now")), tap, {}, false, true,
                                   std::nullopt, holder);
        now->setObjectName(QStringLiteral("syncNow"));
        now->setEnabled(_facts.syncNowEnabled);
        bottom->addWidget(now);
        bottom->addSpacing(8);
    }
    auto* unpairButton = new DeskButton(dt(QStringLiteral("ペアリングを解除"), QStringLiteral("Unpair")), [self] {
        if (self) self->unpair();
    }, {}, false, true, std::nullopt, holder);
    unpairButton->setObjectName(QStringLiteral("unpair"));
    bottom->addWidget(unpairButton);
    column->addLayout(bottom);
    _rest->addWidget(holder);
}

// Asks first and unpairs after a yes. The id, name and role are fixed at the tap, so a card that
// is refreshed with another peer while the question is open does not redirect the answer.
void PeerCard::unpair() {
    QPointer<SyncBase> sync = _base;
    QPointer<PeerCard> self(this);
    const QString id = _peer.deviceId;
    const bool base = _peer.role == QLatin1String("base");
    // The lambda captures nothing and takes everything as parameters, because these are copied
    // into the coroutine's frame and remain valid after the lambda object is gone.
    startDetached([](QPointer<PeerCard> self, QPointer<SyncBase> sync, QString id, QString name, bool base) -> QCoro::Task<> {
        auto asking = askUnpair(self, name, base);
        const bool yes = co_await std::move(asking);
        // Just the SyncBase has to be alive here; a yes still takes effect if the card was
        // destroyed in the meantime.
        if (yes && sync) sync->pairing().unpair(id);
    }(self, sync, id, _name, base));
}

}  // namespace orlun
