/*
 * Builds the widgets of the settings column from plain values: labels, cards, rows, chips and
 * colour dots. The value to show is read once, while the widget is built, and a click only runs
 * the callback handed in. Nothing here stores a setting, so a caller shows a new value by building
 * the widget again.
 */
#include "ui/design/design_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/dual_text.h"
#include "ui/design/design_chip.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/surface_card.h"
#include "widgets/text_style.h"

namespace orlun {

QWidget* designSectionLabel(const QString& text, const OrPalette& pal, QWidget* parent) {
    QLabel* label = styledLabel(text, ds(12).withWeight(700), pal.textDim, parent);
    label->setContentsMargins(4, 16, 4, 8);
    return label;
}

// The layout handed out through `content` belongs to the card and is gone with it, so the caller
// must not keep it longer than the card.
QWidget* designCard(QVBoxLayout** content, QWidget* parent) {
    auto* card = new SurfaceCard(parent, 14, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 4);
    layout->setSpacing(0);
    *content = layout;
    return card;
}

QWidget* designRow(const QString& label, QWidget* control, const OrPalette& pal, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 10);
    h->setSpacing(0);
    QLabel* text = styledLabel(label, ds(12.5), pal.text, row);
    // The fixed label width makes the controls of stacked rows start at the same x.
    text->setFixedWidth(92);
    h->addWidget(text, 0, Qt::AlignVCenter);
    h->addWidget(control, 1);
    return row;
}

QWidget* onOffPair(bool value, std::function<void(bool)> set, QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* h = new QHBoxLayout(pair);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new DesignChip(dt(QStringLiteral("オン"), QStringLiteral("On")), value,
                                [set] { set(true); }, pair));
    h->addWidget(new DesignChip(dt(QStringLiteral("オフ"), QStringLiteral("Off")), !value,
                                [set] { set(false); }, pair));
    h->addStretch(1);
    return pair;
}

QWidget* designSwatches(qint64 value, bool dark, std::function<void(qint64)> onChanged,
                        QWidget* parent) {
    auto* row = new DesignWrap(6, 6, parent);
    for (const DesignSwatch& s : designSwatches()) {
        DesignDotLook look;
        // The codes -1 and -2 come first because swatchColor has no colour for them. In 64 bits
        // opaque white, 0xFFFFFFFF, is 4294967295 and stays apart from -1; a signed 32 bit int
        // could not tell the two.
        if (s.value == -1) look.fill = DotFill::rainbow;
        else if (s.value == -2) look.fill = DotFill::automatic;
        else look.color = swatchColor(s.value, dark).value_or(QColor());
        const qint64 v = s.value;
        row->add(new DesignDot(dtKey(s.key), look, value == v, [onChanged, v] { onChanged(v); }));
    }
    return row;
}

}  // namespace orlun
