#pragma once
// The choices the design page offers: the colour options of each player setting (in the
// order shown, with the Japanese text key of their name and the dot's colours) and the ten
// colour swatches of the glow and the buttons. Constant tables. Thread: main thread (the
// labels are translated on the main thread).

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "settings/setting_enums.h"

namespace orlun {

// One dot of a colour setting: the value it stores and how it looks.
template <typename E>
struct DesignOption {
    E value;
    QString key;  // Japanese name; shown through tr
    QColor color;
    std::optional<QColor> second;  // bottom right end of the dot's gradient
};

const QList<DesignOption<StdBody>>& stdBodyOptions();
const QList<DesignOption<ModernBody>>& modernBodyOptions();  // orange, pink, purple not offered
const QList<DesignOption<LcdColor>>& lcdColorOptions();
const QList<DesignOption<WoodColor>>& woodColorOptions();
const QList<DesignOption<DjFinish>>& djFinishOptions();

// One colour swatch: the stored int (an ARGB colour, 0 standard blue, -1 random, -2 auto).
struct DesignSwatch {
    qint64 value;
    QString key;  // Japanese name; shown through tr
};
const QList<DesignSwatch>& designSwatches();

// The fill colour of a plain swatch: the standard blue of the palette for 0, the colour
// itself for an ARGB value; none for random and auto, which have gradients.
std::optional<QColor> swatchColor(qint64 value, bool dark);

}  // namespace orlun
