/*
 * Shows how far the scan of the music folders has come: a bar from the given maker, or a plain
 * painted one when there is none, with two lines of text below. Each progress signal leads to
 * follow(), which hands the fraction to the bar and asks for a repaint. The numbers are read from
 * FolderLibrary at each use and not kept here.
 */
#include "ui/library/loading_walk.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "library/folder_library.h"
#include "ui/library/song_filter.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

LoadingWalk::LoadingWalk(FolderLibrary* folders, const WalkBarMaker& makeBar, QWidget* parent)
    : QWidget(parent), _folders(folders) {
    setObjectName(QStringLiteral("loadingWalk"));
    if (makeBar) _bar = makeBar(barWidth, barHeight, this);
    if (_folders) connect(_folders, &FolderLibrary::scanProgressChanged, this, &LoadingWalk::follow);
    // A scan may already be under way, so the bar takes its current state without waiting for the
    // next signal.
    follow();
}

std::optional<double> LoadingWalk::fraction() const {
    const ScanProgress progress = _folders ? _folders->scanProgress().value_or(ScanProgress{})
                                           : ScanProgress{};
    // Without a total there is no fraction, which also rules out a division by zero; 30 of 120
    // gives 0.25.
    if (progress.total <= 0) return std::nullopt;
    return static_cast<double>(progress.done) / static_cast<double>(progress.total);
}

QString LoadingWalk::lineText() const {
    const ScanProgress progress = _folders ? _folders->scanProgress().value_or(ScanProgress{})
                                           : ScanProgress{};
    if (progress.total > 0) {
        return dt(QStringLiteral("音楽フォルダをスキャン中  "), QStringLiteral("Reading music folders  ")) +
               countText(progress.done) + QStringLiteral(" / ") + countText(progress.total);
    }
    return dt(QStringLiteral("音楽フォルダを確認しています…"),
              QStringLiteral("Looking through music folders…"));
}

void LoadingWalk::follow() {
    if (_bar) _bar->setProgress(fraction());
    update();
}

QRectF LoadingWalk::barRect() const {
    // The text lines hang from this rectangle too, so it counts even without a bar widget. At a
    // height of 400 its top is at 150.
    return {(width() - barWidth) / 2.0, height() / 2.0 - 50, barWidth, barHeight};
}

void LoadingWalk::resizeEvent(QResizeEvent*) {
    // No layout places the bar, so each resize has to.
    if (_bar) _bar->setGeometry(barRect().toRect());
}

void LoadingWalk::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = barRect();
    if (!_bar) {
        const QRectF bar(box.left(), box.top() + 24, barWidth, 8);
        QPainterPath track;
        track.addRoundedRect(bar, 4, 4);
        painter.fillPath(track, p.surfaceAlt);
        QPainterPath fill;
        const auto f = fraction();
        // An unknown fraction fills 0.3 of the track, and the clamp keeps a count past the total
        // inside it.
        fill.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * (f ? std::clamp(*f, 0.0, 1.0) : 0.3), 8), 4, 4);
        painter.fillPath(fill, p.accent);
    }
    const double lineTop = box.bottom() + 14;
    paintText(painter, QRectF(0, lineTop, width(), 20), lineText(), ds(13).withColor(p.text), p.text,
              Qt::AlignCenter);
    paintText(painter, QRectF(0, lineTop + 24, width(), 18),
              dt(QStringLiteral("初回はタグを読み込むため時間がかかります。2 回目からは速くなります"),
                 QStringLiteral("New songs take a moment the first time; later loads are faster")),
              ds(11.5).withColor(p.textDim), p.textDim, Qt::AlignCenter);
}

}  // namespace orlun
