/*
 * Lays out title, subtitle and two groups of actions in one row. The labels can shrink to nothing
 * while the actions are fixed in width, so a narrow window shortens the text first. The
 * constructor passes the subtitle through setSubtitle, which keeps its visibility and the gap
 * before it in step.
 */
#include "widgets/main_head.h"

#include <QHBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/text_style.h"

namespace orlun {

MainHead::MainHead(QString title, QString subtitle, QList<QWidget*> actions,
                   QList<QWidget*> rightActions, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 10);
    row->setSpacing(0);
    _title = new ElidedLabel(title, ds(20).withWeight(800).withHeight(1.45),
                             [](const OrPalette& p) { return p.text; }, this);
    row->addWidget(_title, 0, Qt::AlignVCenter);
    _subtitle = new ElidedLabel(subtitle, ds(12), [](const OrPalette& p) { return p.textDim; },
                                this);
    // The gap before the subtitle is there only while it shows (views often set it later).
    _subtitleGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(_subtitleGap);
    row->addWidget(_subtitle, 0, Qt::AlignVCenter);
    // Must come after the spacer is made, because setSubtitle resizes it.
    setSubtitle(subtitle);
    if (!actions.isEmpty()) {
        row->addSpacing(14);
        for (int i = 0; i < actions.size(); ++i) {
            if (i > 0) row->addSpacing(8);
            // Only the horizontal policy is replaced; each action keeps its own vertical one.
            actions[i]->setSizePolicy(QSizePolicy::Fixed, actions[i]->sizePolicy().verticalPolicy());
            row->addWidget(actions[i], 0, Qt::AlignVCenter);
        }
    }
    row->addStretch(1);
    if (!rightActions.isEmpty()) {
        // Keeps 8 px before the right group even when the stretch has shrunk to zero.
        row->addSpacing(8);
        for (int i = 0; i < rightActions.size(); ++i) {
            if (i > 0) row->addSpacing(8);
            rightActions[i]->setSizePolicy(QSizePolicy::Fixed,
                                           rightActions[i]->sizePolicy().verticalPolicy());
            row->addWidget(rightActions[i], 0, Qt::AlignVCenter);
        }
    }
}

void MainHead::setTitle(const QString& title) { _title->setText(title); }

void MainHead::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    _subtitleGap->changeSize(subtitle.isEmpty() ? 0 : 8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer does not tell its layout, so the cached sizes must be dropped for the new
    // gap to show.
    if (layout()) layout()->invalidate();
}

}  // namespace orlun
