/*
 * Keeps the paired-device view in step with the sync base. Each refresh() turns the sync state
 * into banner records, compares them with the stored ones and has the banner widgets remade if
 * they differ, then matches the cards to the given peers by device id. The stored banners, cards
 * and order are also what the getters read, so they describe the last refresh. Nothing here
 * subscribes to the sync base: the view changes only when the owner calls refresh(). Button
 * actions hold guarded pointers, because they can be clicked long after they were made.
 */
#include "ui/sync/peer_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/dual_text.h"
#include "core/errors.h"
#include "sync/base/library_removal.h"
#include "sync/base/peer_trash.h"
#include "sync/base/playlist_change_text.h"
#include "sync/base/sync_base.h"
#include "ui/playlists/playlist_change_dialogs.h"
#include "ui/playlists/sync_playlist_changes.h"
#include "ui/sync/sync_frame.h"
#include "ui/sync/sync_helpers.h"
#include "ui/sync/trash_waiting_names.h"
#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
QString trashWord() { return dt(QStringLiteral("ゴミ箱"), QStringLiteral("Trash")); }
}  // namespace

// Builds only the fixed skeleton; heading text, banners and cards stay empty until the first
// refresh().
PeerList::PeerList(SyncBase& base, CourierFactory courier, SelectionOpener openSelection, QWidget* parent)
    : QWidget(parent),
      _base(&base),
      _courier(std::move(courier)),
      _openSelection(std::move(openSelection)),
      _changes(std::make_unique<SyncPlaylistChanges>(&base)) {
    // The members are tested rather than the parameters, which have been moved from by now.
    if (!_courier) throw ArgumentError(QStringLiteral("PeerList needs a courier"));
    if (!_openSelection) throw ArgumentError(QStringLiteral("PeerList needs a selection opener"));
    setObjectName(QStringLiteral("peerList"));
    const OrPalette& pal = OrPalette::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Banners and cards each get a nested layout, so either can be emptied and refilled without
    // disturbing the heading and the empty notice between them.
    _bannerColumn = new QVBoxLayout();
    _bannerColumn->setSpacing(0);
    column->addLayout(_bannerColumn);
    _heading = styledLabel(QString(), ds(12).withWeight(700), pal.textDim, this);
    _heading->setObjectName(QStringLiteral("pairedHeading"));
    _heading->setContentsMargins(4, 0, 4, 0);
    column->addWidget(_heading);
    column->addSpacing(8);
    QVBoxLayout* emptyColumn = nullptr;
    _empty = syncCard(this, &emptyColumn);
    emptyColumn->addWidget(styledLabel(dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet")),
                                       ds(13), pal.textDim, _empty));
    column->addWidget(_empty);
    _cardColumn = new QVBoxLayout();
    _cardColumn->setSpacing(12);
    column->addLayout(_cardColumn);
}

// Defined here because the header only forward-declares the type behind _changes, and unique_ptr
// needs the complete type to delete it.
PeerList::~PeerList() = default;

// Collects the banners in display order: the data notice, playlist changes, waiting deletions,
// failed moves. It changes no widgets, so refresh() can compare the result first.
std::vector<PeerList::Banner> PeerList::bannersOf(SyncBase& base) {
    std::vector<Banner> out;
    // At most one data notice appears: when both flags are set, the request to reopen the app wins
    // over the reset message.
    if (base.startState().restartNeeded) {
        out.push_back({dt(QStringLiteral("同期のデータが古くなっています。Orlun Player を開き直してから、端末とペアリングし直してください。"),
                          QStringLiteral("Sync data is out of date. Reopen Orlun Player, then pair your devices again.")),
                       {}, {}, {}, {}, {}});
    } else if (base.startState().renewal) {
        out.push_back({dt(QStringLiteral("同期のデータを作り直しました。端末とペアリングし直してください。"),
                          QStringLiteral("Sync data was reset. Pair your devices again.")),
                       {}, {}, {}, {}, {}});
    }
    // Playlist and trash state is read only once the stack has started; before that the result
    // holds the data notice or nothing.
    if (!base.stack().started) return out;
    // The lambdas below are copied into buttons and outlive this call. QPointer becomes null when
    // its object is destroyed, so a late click does nothing.
    QPointer<SyncBase> sync(&base);
    QPointer<PeerList> self(this);
    const QList<PlaylistChange> changes = _changes->pending();
    if (!changes.isEmpty()) {
        // The raw pointer is owned by this list, which is why the action tests self before handing
        // it on.
        PlaylistChangeSource* source = _changes.get();
        out.push_back({playlistChangesBanner(int(changes.size())), dt(QStringLiteral("確認"), QStringLiteral("Review")),
                       [self, source] { if (self) startDetached(askPlaylistChangesDesk(self, source)); }, {}, {}, {}});
    }
    const int n = int(base.library().peerTrash().waiting().size());
    if (n > 0) {
        // Picks the English word forms: 1 gives "was", "its file" and "it"; 3 gives "were", "their
        // files" and "them".
        const bool one = n == 1;
        const QString trash = trashWord();
        Banner b;
        b.text = dt(QStringLiteral("ペアリング済みの端末で削除された ") + QString::number(n) +
                        QStringLiteral(" 曲のファイルが残っています。このパソコンでも削除して") + trash +
                        QStringLiteral("に移動しますか？（「残す」を選ぶと、ファイルはこのパソコンに残ります）"),
                    enN(n, QStringLiteral("song")) + (one ? QStringLiteral(" was") : QStringLiteral(" were")) +
                        QStringLiteral(" removed on a paired device. Delete ") + (one ? QStringLiteral("its file") : QStringLiteral("their files")) +
                        QStringLiteral(" here too (move to the ") + trash + QStringLiteral(")? Choose Keep to leave ") +
                        (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" on this computer."));
        b.action = dt(QStringLiteral("削除する（") + trash + QStringLiteral("へ）"), QStringLiteral("Delete (to ") + trash + QStringLiteral(")"));
        // Both answers are started detached, so the click returns without waiting for the files to
        // be handled.
        b.onAction = [sync] { if (sync) startDetached(sync->library().processPeerTrash(true)); };
        b.action2 = dt(QStringLiteral("残す"), QStringLiteral("Keep"));
        b.onAction2 = [sync] { if (sync) startDetached(sync->library().peerTrash().keep()); };
        // The names take part in the banner comparison, so a different set of songs rebuilds the
        // banner even when the count, and with it the text, is the same.
        b.names = base.library().removal().trashWaitingLines();
        out.push_back(std::move(b));
    }
    // Close acts on the stored failures, not on the widget; the banner goes at the next refresh
    // that finds none left.
    const int failed = int(base.library().peerTrash().failed().size());
    if (failed > 0) {
        const QString trash = trashWord();
        out.push_back({dt(QString::number(failed) + QStringLiteral(" 個のファイルを") + trash + QStringLiteral("に移動できませんでした（ファイルは残っています）"),
                          QStringLiteral("Could not move ") + enN(failed, QStringLiteral("file")) + QStringLiteral(" to the ") + trash +
                              QStringLiteral(". ") + (failed == 1 ? QStringLiteral("The file is") : QStringLiteral("The files are")) +
                              QStringLiteral(" still there.")),
                       dt(QStringLiteral("閉じる"), QStringLiteral("Close")),
                       [sync] { if (sync) sync->library().peerTrash().clearFailed(); }, {}, {}, {}});
    }
    return out;
}

void PeerList::rebuildBanners() {
    // takeAt() hands over the layout item but leaves its widget alive as a child of this list, so
    // both have to be disposed of.
    while (QLayoutItem* item = _bannerColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so the old banner is hidden at once to keep it
            // from showing beside the new one. The delay also keeps a button alive if this runs
            // during its own click.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const OrPalette& pal = OrPalette::of(this);
    for (const Banner& b : _banners) {
        auto* holder = new QWidget(this);
        auto* outer = new QVBoxLayout(holder);
        // The gap belongs to each banner's holder, so with no banners no space is left above the
        // heading.
        outer->setContentsMargins(0, 0, 0, 12);
        auto* box = new SyncFrame(pal.warnBg, std::nullopt, 14, 1, holder);
        box->setObjectName(QStringLiteral("banner"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(0);
        auto* left = new QVBoxLayout();
        left->setSpacing(0);
        left->addWidget(styledLabel(b.text, ds(13), pal.warnText, box, true));
        if (!b.names.isEmpty()) left->addWidget(new TrashWaitingNames(b.names, box));
        row->addLayout(left, 1);
        // A button exists only where its function is set: the data notices show text alone,
        // playlist changes one button, and waiting deletions two, with the main one at the right.
        if (b.onAction2) {
            row->addSpacing(12);
            row->addWidget(new DeskButton(b.action2, b.onAction2, {}, false, false, std::nullopt, box), 0, Qt::AlignVCenter);
        }
        if (b.onAction) {
            row->addSpacing(12);
            row->addWidget(new DeskButton(b.action, b.onAction, {}, true, false, std::nullopt, box), 0, Qt::AlignVCenter);
        }
        outer->addWidget(box);
        _bannerColumn->addWidget(holder);
    }
}

// Does nothing once the sync base is gone, leaving the last view in place. Device ids in `peers`
// must be unique, since the map holds one card per id.
void PeerList::refresh(const std::vector<Peer>& peers) {
    SyncBase* base = _base;
    if (!base) return;
    std::vector<Banner> banners = bannersOf(*base);
    // Equality covers texts and names but not the functions, which cannot be compared. Equal
    // banners keep their widgets, so frequent refreshes do not replace a button under the pointer.
    if (!_bannersBuilt || !(banners == _banners)) {
        _banners = std::move(banners);
        _bannersBuilt = true;
        rebuildBanners();
    } else {
        _banners = std::move(banners);  // the newest actions
    }

    const QString n = QString::number(peers.size());
    _heading->setText(dt(QStringLiteral("ペアリング済（") + n + QStringLiteral(" 台）"), QStringLiteral("Paired (") + n + QStringLiteral(")")));
    _empty->setVisible(peers.empty());

    // Cards of devices no longer listed go; the others stay and follow.
    std::map<QString, PeerCard*> kept;
    // Cards still in use move from _cards to `kept`, so whatever remains in _cards afterwards is
    // obsolete. With cards A and B and peers B and C, B moves over, C is created and A is left to
    // be removed.
    for (const Peer& peer : peers) {
        auto it = _cards.find(peer.deviceId);
        if (it != _cards.end()) {
            kept[peer.deviceId] = it->second;
            _cards.erase(it);
        } else {
            kept[peer.deviceId] = new PeerCard(*base, _courier, _openSelection, this);
        }
    }
    for (auto& [id, card] : _cards) {
        card->hide();
        card->deleteLater();
    }
    _cards = std::move(kept);
    std::vector<QString> order;
    for (const Peer& peer : peers) order.push_back(peer.deviceId);
    // Taking items out of the layout does not delete the cards, which are simply added again in
    // the new order. A removed card also changes the order, so its layout item is dropped here
    // too.
    if (order != _order) {
        while (QLayoutItem* item = _cardColumn->takeAt(0)) delete item;
        for (const QString& id : order) _cardColumn->addWidget(_cards[id]);
        _order = order;
    }
    const PeerInfo info = peerInfoOf(*base);
    // Every card is refreshed even when the order is unchanged, because a peer's own data may
    // differ. show() is needed since a child added to a visible parent starts hidden.
    for (const Peer& peer : peers) {
        PeerCard* card = _cards[peer.deviceId];
        card->refresh(peer, peerName(peers, peer, info));
        card->show();
    }
}

QStringList PeerList::bannerTexts() const {
    QStringList out;
    for (const Banner& b : _banners) out.append(b.text);
    return out;
}

QString PeerList::headingText() const { return _heading->text(); }

// isHidden() reports the notice's own state; isVisible() would also be false whenever the whole
// list is off screen.
bool PeerList::emptyShown() const { return !_empty->isHidden(); }

// Uses find() because operator[] would insert a null card for an unknown id.
PeerCard* PeerList::card(const QString& deviceId) const {
    const auto it = _cards.find(deviceId);
    return it == _cards.end() ? nullptr : it->second;
}

// Follows _order because the map is sorted by id. at() relies on refresh() having stored a card
// for each id in _order.
std::vector<PeerCard*> PeerList::cards() const {
    std::vector<PeerCard*> out;
    for (const QString& id : _order) out.push_back(_cards.at(id));
    return out;
}

}  // namespace orlun
