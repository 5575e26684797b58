#pragma once
// The tool buttons at the end of the play band: lyrics, queue, mini player, the large view
// (full band only) and the bar size toggle. bandTools() describes them; makeBandTools()
// builds them as a row of BandIcons. Thread: main thread; nothing throws beyond allocation.

#include <QList>
#include <QString>
#include <functional>

#include "ui/band/band_actions.h"

class QWidget;

namespace orlun {

class BandIcon;

struct BandTool {
    QString key;    // "lyrics", "queue", "mini", "big", "barSize"
    QString icon;   // SVG text of the DeskIcons icon
    QString label;  // the tooltip, in the language now chosen
    std::function<void()> action;
    double gapBefore = 0;  // space before the button in the row
};

// The tools of a full or a small band, in order.
QList<BandTool> bandTools(const BandActions& actions, bool full);

// The tools as a row in `parent`, placed from `left` with their tops at `top`; answers the
// buttons. Icon size 17.
QList<BandIcon*> makeBandTools(const BandActions& actions, bool full, QWidget* parent);
// The width of the row of tools built by makeBandTools.
double bandToolsWidth(const QList<BandIcon*>& tools, bool full);
// The same width before any button exists.
double bandToolsWidth(bool full);
// Places the tools from `left`, vertically centred on `centreY`.
void placeBandTools(const QList<BandIcon*>& tools, bool full, double left, double centreY);

inline constexpr double bandToolSize = 17;

}  // namespace orlun
