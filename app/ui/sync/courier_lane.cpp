/*
 * Turns the state of one peer's exchange or transfer run into the texts and look of an animated
 * lane. refresh() reads the live run and exchange side from the base, lets courierLaneFacts choose
 * state, direction and wording, then adds colours and icons and hands the whole look to the
 * courier widget. The courier is made once in the constructor and only receives new looks, so its
 * motion is not restarted. The run pointer is used within a single refresh and not kept.
 */
#include "ui/sync/courier_lane.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/errors.h"
#include "settings/app_settings.h"
#include "sync/base/sync_base.h"
#include "sync/base/transfer_run.h"
#include "sync/node/peer.h"
#include "sync/store/sync_store.h"
#include "ui/library/song_filter.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"

namespace orlun {

// The returned function may be kept longer than the base lives, so it holds a QPointer and checks
// it, and the started flag, at each call. A gone base, a stopped one and an unknown id all give
// two empty strings.
SongText songTextOf(SyncBase& base) {
    QPointer<SyncBase> guarded(&base);
    return [guarded](const QString& trackId) -> std::pair<QString, QString> {
        if (!guarded || !guarded->stack().started) return {};
        const std::optional<sync::Track> track = guarded->stack().store().songs().track(trackId);
        if (!track) return {};
        return {track->title().value_or(QString()), track->artist().value_or(QString())};
    };
}

LaneFacts courierLaneFacts(const std::optional<QString>& side, const TransferRun* run, bool paused,
                           const QString& name, const SongText& song) {
    LaneFacts f;
    QStringList items;
    // An exchange takes precedence over a run, and a missing run is shown as an exchange too,
    // which keeps run from being read when null. With side unset in that case, the lane counts as
    // sending.
    if (side || !run) {
        f.state = CourierState::running;
        f.receiving = side == QStringLiteral("client");
        f.title = dt(QStringLiteral("曲の一覧・プレイリスト・再生回数"), QStringLiteral("Song list, playlists and play counts"));
    } else {
        // Both directions are counted, since the lane's own direction gives the main count and the
        // other one gives what is left.
        const auto [upDone, upTotal] = run->count(QStringLiteral("up"));
        const auto [downDone, downTotal] = run->count(QStringLiteral("down"));
        const bool done = !run->busy();
        f.state = done ? CourierState::done : CourierState::running;
        f.receiving = run->laneDirection() == QStringLiteral("down");
        if (done) {
            f.title = dt(QStringLiteral("同期が完了しました"), QStringLiteral("Sync complete"));
        } else if (const RunItem* active = run->current()) {
            // An empty song function is allowed and leaves the title empty. The artist goes in
            // first so that it stands before the counts in the detail line.
            const auto [title, artist] = song ? song(active->trackId) : std::pair<QString, QString>{};
            f.title = title;
            if (!artist.isEmpty()) items.append(artist);
        }
        const int a = f.receiving ? downDone : upDone;
        const int b = f.receiving ? downTotal : upTotal;
        const QString songsB = enN(b, QStringLiteral("song"), std::nullopt, countText(b));
        if (f.receiving) {
            items.append(dt(QStringLiteral("受信 ") + countText(a) + QStringLiteral(" / ") + countText(b) + QStringLiteral(" 曲"),
                            QStringLiteral("Received ") + countText(a) + QStringLiteral(" / ") + songsB));
        } else {
            items.append(dt(QStringLiteral("送信 ") + countText(a) + QStringLiteral(" / ") + countText(b) + QStringLiteral(" 曲"),
                            QStringLiteral("Sent ") + countText(a) + QStringLiteral(" / ") + songsB));
        }
        if (!done) {
            // This is the opposite direction's remainder. When receiving with 3 of 10 down and 2
            // of 5 up, the line reads "Received 3 / 10 songs · 3 songs left to send"; a remainder
            // of zero adds nothing.
            const int left = f.receiving ? upTotal - upDone : downTotal - downDone;
            if (left > 0) {
                const QString n = countText(left);
                const QString en = enN(left, QStringLiteral("song"), std::nullopt, n);
                items.append(f.receiving ? dt(QStringLiteral("残りの送信 ") + n + QStringLiteral(" 曲"), en + QStringLiteral(" left to send"))
                                         : dt(QStringLiteral("残りの受信 ") + n + QStringLiteral(" 曲"), en + QStringLiteral(" left to receive")));
            }
        }
    }
    // Pausing does not hide a completed run: done stays done, and only a running lane becomes
    // paused.
    if (paused && f.state != CourierState::done) f.state = CourierState::paused;
    // The look's detail is shown only when not empty, so a single space keeps the line in place
    // when there is no text for it.
    f.detail = items.isEmpty() ? QStringLiteral(" ") : items.join(QStringLiteral(" · "));
    f.spokenLabel = f.receiving ? dt(name + QStringLiteral(" から受け取っています"), QStringLiteral("Receiving from ") + name)
                                : dt(name + QStringLiteral(" に送っています"), QStringLiteral("Sending to ") + name);
    return f;
}

CourierLane::CourierLane(const CourierFactory& courier, QWidget* parent) : QWidget(parent) {
    // Checked before the call below, because calling an empty std::function would throw
    // std::bad_function_call instead.
    if (!courier) throw ArgumentError(QStringLiteral("CourierLane needs a courier"));
    setObjectName(QStringLiteral("courierLane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 8, 4, 8);
    _courier = courier(this);
    layout->addWidget(_courier);
}

void CourierLane::refresh(SyncBase& base, const Peer& peer, const QString& name) {
    const TransferRun* run = base.sessions().liveRun(peer.deviceId);
    _facts = courierLaneFacts(base.sessions().exchangingSide(peer.deviceId), run, base.stack().paused, name, songTextOf(base));
    CourierLook look;
    std::optional<QColor> glow;
    // The scope, its services and their settings can each be absent; any gap leaves glow unset and
    // the default colour is used.
    if (AppScope* scope = findScope<AppScope>(this); scope && scope->services() && scope->services()->settings) {
        glow = scope->services()->settings->glowColor();
    }
    look.color = glow.value_or(QColor::fromRgba(kDefaultColor));
    look.direction = _facts.receiving ? CourierDirection::receive : CourierDirection::send;
    look.state = _facts.state;
    look.first = {DeskIcons::pc(), dt(QStringLiteral("このパソコン"), QStringLiteral("This PC"))};
    look.second = {peer.role == QLatin1String("base") ? DeskIcons::pc() : DeskIcons::phone(), name};
    look.title = _facts.title;
    look.detail = _facts.detail;
    look.height = 72;
    look.textColor = QColor::fromRgba(kTextColor);
    look.spokenLabel = _facts.spokenLabel;
    _courier->setLook(look);
}

void CourierLane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrPalette::of(this).border, 1));
    p.setBrush(QColor::fromRgba(kFill));
    // Moving the rectangle in by half a pixel centres the 1 px border on whole pixels, so it is
    // drawn sharp and not cut at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace orlun
