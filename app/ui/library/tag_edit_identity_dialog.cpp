/*
 * Asks one question whose content depends on three inputs: oddCount, hasPeers and total. The
 * constructor builds texts and buttons from them and records both in _texts and _buttons in the
 * order shown. A choice leaves as an int through done(), which confirmSyncIdentityChange turns
 * back into an IdentityPick; Cancel calls done() without a value, which arrives there as no
 * answer. Both sides therefore depend on the same enum values.
 */
#include "ui/library/tag_edit_identity_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/library/tag_edit_flow.h"

namespace orlun {

QString TagEditIdentityDialog::title() {
    return dt(QStringLiteral("WAV・OGG・Opus の曲を変更します"),
              QStringLiteral("Change WAV, OGG or Opus songs"));
}

// The verb is chosen here because enN is given only the noun: 1 takes "is", 3 takes "are".
QString TagEditIdentityDialog::countLine(int oddCount) {
    return dt(QStringLiteral("%1 曲が WAV・OGG・Opus です").arg(oddCount),
              enN(oddCount, QStringLiteral("song")) +
                  (oddCount == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                  QStringLiteral(" WAV, OGG or Opus"));
}

// With peers the text speaks of other devices and of playlists; without them only the restarted
// play count matters to the user.
QString TagEditIdentityDialog::explanation(bool hasPeers) {
    if (hasPeers) {
        return dt(QStringLiteral("この形式の曲は、情報を変更すると、同期しているほかの端末で別の曲と"
                                 "して扱われます。この端末を含め、変更前の曲の再生回数は引き継がれ"
                                 "ません（プレイリストの位置はそのまま見えます）。"),
                  QStringLiteral("If you change the info of songs in these formats, your other "
                                 "synced devices treat them as different songs. Play counts of "
                                 "the original songs are not carried over, including on this "
                                 "device (they stay in the same places in playlists)."));
    }
    return dt(QStringLiteral("この形式の曲は、情報を変更すると、再生回数が 0 からになります。"),
              QStringLiteral("If you change the info of songs in these formats, their play "
                             "counts start again from 0."));
}

TagEditIdentityDialog::TagEditIdentityDialog(QWidget* context, int oddCount, bool hasPeers,
                                             int total)
    : OverlayDialog(context) {
    setPanelWidth(460);
    auto* layout = panelLayout();
    auto ink = [](const OrPalette& p) { return p.text; };

    _texts << title();
    layout->addWidget(new ElidedLabel(title(), ds(17).withWeight(800), ink));
    // With a single song the count would add nothing to the title, so the line is left out of both
    // the layout and _texts.
    if (total > 1) {
        _texts << countLine(oddCount);
        layout->addWidget(new ElidedLabel(countLine(oddCount), ds(13).withWeight(700), ink));
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new OrIcon(DeskIcons::info(), 15, OrPalette::of(context).textDim, false);
    row->addWidget(icon, 0, Qt::AlignTop);
    _texts << explanation(hasPeers);
    // A wrapping QLabel is used here because the explanation runs over several lines, where the
    // elided labels above would cut it off. The stretch of 1 gives it the width left by the icon.
    auto* text = new QLabel(explanation(hasPeers));
    text->setWordWrap(true);
    text->setFont(ds(12.5).withHeight(1.5).font());
    row->addWidget(text, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The button callbacks capture this lambda by copy, since the local one is gone when the
    // constructor returns, long before a click.
    auto answer = [this](IdentityPick pick) { done(int(pick)); };
    _buttons << new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")),
                               [this] { done(); });
    // Offered only when leaving the odd songs out keeps something to write: 5 songs with 2 odd
    // show the button, 3 songs with 3 odd do not.
    if (total > 1 && total - oddCount > 0) {
        _buttons << new DeskButton(
            dt(QStringLiteral("この形式を除いて変更"), QStringLiteral("Change the others only")),
            [answer] { answer(IdentityPick::skipOdd); });
    }
    _buttons << new DeskButton(dt(QStringLiteral("変更する"), QStringLiteral("Change")),
                               [answer] { answer(IdentityPick::all); }, {}, true);
    // Added in list order, so the order of the appends above is the order on screen.
    for (DeskButton* b : _buttons) buttons->addWidget(b);
    layout->addLayout(buttons);
}

}  // namespace orlun
