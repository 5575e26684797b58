#pragma once
// The building blocks of the design page's settings column: section labels, cards, labelled
// rows, the on/off chip pair, rows of colour dots over a setting and the ten colour swatches.
// Each control calls its action at once; the page rebuilds from the settings afterwards.
// Thread: main thread.

#include <QList>
#include <QString>
#include <functional>

#include "settings/l10n.h"
#include "ui/design/design_dot.h"
#include "ui/design/design_options.h"
#include "ui/design/design_wrap.h"

class QVBoxLayout;
class QWidget;

namespace orlun {

struct OrPalette;

// "Player", "Glow and button colors" …: 12 px bold secondary text, padded 4 / 16 / 4 / 8.
QWidget* designSectionLabel(const QString& text, const OrPalette& pal, QWidget* parent = nullptr);
// A card in the surface colour with a 1 px line, radius 14, padded 16 / 12 / 16 / 4; its
// children go into `content` and are stretched to its width.
QWidget* designCard(QVBoxLayout** content, QWidget* parent = nullptr);
// A labelled row: the label in a 92 px column (12.5 px text), the control beside it, 10 px
// below.
QWidget* designRow(const QString& label, QWidget* control, const OrPalette& pal,
                   QWidget* parent = nullptr);
// The chips "On" and "Off", 6 apart; each selected by `value` and setting its value.
QWidget* onOffPair(bool value, std::function<void(bool)> set, QWidget* parent = nullptr);
// The ten swatches over a stored colour int (tooltips through tr).
QWidget* designSwatches(qint64 value, bool dark, std::function<void(qint64)> onChanged,
                        QWidget* parent = nullptr);

// One dot per option of a colour setting, 6 apart both ways, wrapping.
template <typename E>
QWidget* dotRow(const QList<DesignOption<E>>& options, E current, std::function<void(E)> set,
                QWidget* parent = nullptr) {
    auto* row = new DesignWrap(6, 6, parent);
    for (const DesignOption<E>& o : options) {
        const E value = o.value;
        row->add(new DesignDot(dtKey(o.key), DesignDotLook{o.color, o.second, DotFill::colors},
                               value == current, [set, value] { set(value); }));
    }
    return row;
}

}  // namespace orlun
