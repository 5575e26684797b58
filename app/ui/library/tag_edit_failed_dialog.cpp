/*
 * Builds the whole report in the constructor from a finished TagEditResult: a title from the
 * failure count, a line about the written songs when there are any, then one block per failure
 * inside a scroll area. The reason texts come from failureText of the tag edit flow, so this
 * dialog holds no wording for single failures. Nothing is updated later; the Close button ends the
 * dialog through done() without a value.
 */
#include "ui/library/tag_edit_failed_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/library/tag_edit_flow.h"

namespace orlun {

QString TagEditFailedDialog::title(int failed) {
    if (failed == 1) {
        return dt(QStringLiteral("1 曲は変更できませんでした"),
                  QStringLiteral("1 song could not be changed"));
    }
    return dt(QStringLiteral("%1 曲は変更できませんでした").arg(failed),
              QStringLiteral("%1 songs could not be changed").arg(failed));
}

// English needs three forms here: 1 gives "The other song was changed" without a number, while
// larger counts put the enN text between "The other" and "were changed".
QString TagEditFailedDialog::writtenLine(int written) {
    return dt(QStringLiteral("ほかの %1 曲は変更しました").arg(written),
              written == 1 ? QStringLiteral("The other song was changed")
                           : QStringLiteral("The other ") + enN(written, QStringLiteral("song")) +
                                 QStringLiteral(" were changed"));
}

// The parameter is moved into _result before the body runs, so the body reads _result and must not
// touch result, which has been emptied by then.
TagEditFailedDialog::TagEditFailedDialog(QWidget* context, TagEditResult<Track> result)
    : OverlayDialog(context), _result(std::move(result)) {
    setPanelWidth(480);
    auto* layout = panelLayout();
    auto ink = [](const OrPalette& p) { return p.text; };
    layout->addWidget(
        new ElidedLabel(title(int(_result.failures.size())), ds(17).withWeight(800), ink));
    if (!_result.written.isEmpty()) {
        layout->addWidget(
            new ElidedLabel(writtenLine(int(_result.written.size())), ds(12.5), ink));
    }

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const auto& [track, failure] : _result.failures) {
        auto* item = new QVBoxLayout;
        item->setSpacing(2);
        item->addWidget(new ElidedLabel(track.title, ds(13).withWeight(700), ink));
        item->addWidget(new ElidedLabel(failureText(failure), ds(12),
                                        [](const OrPalette& p) { return p.textDim; }));
        rows->addLayout(item);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(260);
    // A short list gets just the height of its rows and a long one stops at 260 and scrolls: rows
    // of 90 px give a minimum of 90, rows of 700 px give 260.
    scroll->setMinimumHeight(std::min(260, list->sizeHint().height()));
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(
        new DeskButton(dt(QStringLiteral("閉じる"), QStringLiteral("Close")), [this] { done(); },
                       {}, true));
    layout->addLayout(buttons);
}

}  // namespace orlun
