/*
 * Describes the band's tools in one table and builds, measures and places the buttons from it. The
 * measuring and placing functions call bandTools() with empty actions because they read only the
 * gaps, matched to the buttons by index. The same full flag must therefore be passed for building,
 * measuring and placing a row.
 */
#include "ui/band/band_tools.h"

#include <QWidget>
#include <cmath>

#include "core/dual_text.h"
#include "ui/band/band_icon.h"
#include "widgets/desk_icons.h"

namespace orlun {

// The first tool has no gap before it, so a row starts exactly at its left edge. The labels are
// resolved at the call and do not follow a later language change.
QList<BandTool> bandTools(const BandActions& a, bool full) {
    const double gap = full ? 12 : 14;
    QList<BandTool> out;
    out.append({QStringLiteral("lyrics"), DeskIcons::lyr(), dt(QStringLiteral("歌詞"), QStringLiteral("Lyrics")),
                a.lyrics, 0});
    out.append({QStringLiteral("queue"), DeskIcons::queue(),
                dt(QStringLiteral("再生待ち"), QStringLiteral("Queue")), a.queue, gap});
    out.append({QStringLiteral("mini"), DeskIcons::mini(),
                dt(QStringLiteral("ミニプレーヤー"), QStringLiteral("Mini player")), a.miniPlayer, gap});
    if (full) {
        out.append({QStringLiteral("big"), DeskIcons::big(),
                    dt(QStringLiteral("全画面表示"), QStringLiteral("Large now playing")), a.largeView,
                    gap});
        out.append({QStringLiteral("barSize"), DeskIcons::up(),
                    dt(QStringLiteral("プレーヤーを小さく"), QStringLiteral("Smaller bar")), a.barSize, gap});
    } else {
        out.append({QStringLiteral("barSize"), DeskIcons::down(),
                    dt(QStringLiteral("プレーヤーを元に戻す"), QStringLiteral("Larger bar")), a.barSize, gap});
    }
    return out;
}

QList<BandIcon*> makeBandTools(const BandActions& actions, bool full, QWidget* parent) {
    QList<BandIcon*> out;
    for (const BandTool& t : bandTools(actions, full)) {
        auto* icon = new BandIcon(t.icon, t.label, t.action, bandToolSize, std::nullopt, parent);
        icon->setObjectName(QStringLiteral("tool_") + t.key);
        icon->resize(icon->sizeHint());
        out.append(icon);
    }
    return out;
}

double bandToolsWidth(bool full) {
    double w = 0;
    // Full: 5 boxes of 23 and 4 gaps of 12 make 163. Small: 4 boxes and 3 gaps of 14 make 134.
    for (const BandTool& t : bandTools({}, full)) w += t.gapBefore + BandIcon::boxSide(bandToolSize);
    return w;
}

double bandToolsWidth(const QList<BandIcon*>& tools, bool full) {
    const QList<BandTool> layout = bandTools({}, full);
    double w = 0;
    // Uses the buttons' real widths; a button beyond the table gets no gap.
    for (int i = 0; i < tools.size(); ++i) w += (i < layout.size() ? layout[i].gapBefore : 0) + tools[i]->width();
    return w;
}

void placeBandTools(const QList<BandIcon*>& tools, bool full, double left, double centreY) {
    const QList<BandTool> layout = bandTools({}, full);
    double x = left;
    for (int i = 0; i < tools.size(); ++i) {
        x += i < layout.size() ? layout[i].gapBefore : 0;
        // Only the moved position is rounded; x keeps its fraction, so rounding errors do not add
        // up along the row.
        tools[i]->move(int(std::lround(x)), int(std::lround(centreY - tools[i]->height() / 2.0)));
        x += tools[i]->width();
    }
}

}  // namespace orlun
