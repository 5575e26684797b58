/*
 * Shows a small underlined label on a playlist that has a waiting or set-aside change, and opens
 * that change's dialog on a click. refresh() derives the text from the source, at construction and
 * on each changed() signal; size, visibility and painting all follow from that text.
 */
#include "ui/playlists/playlist_pending_mark.h"

#include <QMouseEvent>
#include <cmath>
#include <QPainter>

#include "core/async.h"
#include "core/observable.h"
#include "settings/l10n.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "sync/base/playlist_change_text.h"
#include "ui/playlists/playlist_change_dialogs.h"
#include "ui/playlists/playlist_change_source.h"

namespace orlun {

namespace {

// Shared by sizeHint() and paintEvent(), so the measured and the drawn text use the same font
// settings.
TextStyle markStyle(double size) { return ds(size).withWeight(600).withHeight(1.4); }

}  // namespace

PlaylistPendingMark::PlaylistPendingMark(PlaylistChangeSource* changes, QString playlistId, double textSize,
                                         bool review, QWidget* parent)
    : QWidget(parent), _changes(changes), _id(std::move(playlistId)), _size(textSize), _review(review) {
    setObjectName(QStringLiteral("pendingMark"));
    setCursor(Qt::PointingHandCursor);
    // Without a source or a notifier the mark is still built, but keeps the label from the first
    // refresh().
    if (_changes && _changes->notifier()) {
        connect(_changes->notifier(), &Observable::changed, this, &PlaylistPendingMark::refresh);
    }
    refresh();
}

// A waiting change takes precedence over a set-aside one; an empty answer means neither exists.
QString PlaylistPendingMark::labelFor(const PlaylistChangeSource& changes, const QString& playlistId) {
    for (const PlaylistChange& c : changes.pending()) {
        if (c.appId == playlistId) return playlistPendingLabel();
    }
    for (const PlaylistChange& c : changes.differs()) {
        if (c.appId == playlistId) return playlistDiffersShortLabel();
    }
    return {};
}

void PlaylistPendingMark::refresh() {
    const QString label = _changes ? labelFor(*_changes, _id) : QString();
    // An empty label stays empty even with `_review` set, so the suffix never keeps the mark
    // visible by itself.
    _text = label.isEmpty() || !_review ? label : label + QStringLiteral(" · ") + dt(QStringLiteral("確認"), QStringLiteral("Review"));
    setToolTip(label);
    setVisible(!_text.isEmpty());
    // The size hint depends on the text, so the layout must be told to ask again.
    updateGeometry();
    update();
}

QSize PlaylistPendingMark::sizeHint() const {
    if (_text.isEmpty()) return {0, 0};
    const TextStyle style = markStyle(_size);
    // Rounded up with one spare pixel, so that a fractional width does not make paintEvent()
    // shorten the text.
    return {int(std::ceil(textWidth(_text, style))) + 1, int(std::ceil(style.lineHeight()))};
}

void PlaylistPendingMark::paintEvent(QPaintEvent*) {
    if (_text.isEmpty()) return;
    QPainter painter(this);
    const OrPalette& p = OrPalette::of(this);
    QFont font = markStyle(_size).font();
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(p.warn);
    const QString shown = painter.fontMetrics().elidedText(_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void PlaylistPendingMark::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The mark itself is the context: if it is destroyed while the dialog is open, the answer is
    // dropped. A null source makes the call return at once.
    startDetached(askPlaylistChangeForDesk(this, _changes, _id));
}

}  // namespace orlun
