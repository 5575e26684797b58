/*
 * Asks what to do with songs that chosen playlists still hold, and builds the wording in both
 * languages. The title is put together from playlistDropNames, and confirmPlaylistDrop suspends
 * until the dialog ends, then turns its number back into a PlaylistDropChoice.
 */
#include "ui/playlists/playlist_drop_confirm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"

namespace orlun {

// One or two names are written out; from three on, only the first is named and the rest are
// counted. A, B, C, D gives "A and 3 other playlists", so the counted part is always at least 2.
// An empty list gives an empty text.
QString playlistDropNames(const QStringList& names) {
    if (names.size() > 2) {
        const int others = int(names.size()) - 1;
        return dt(names.first() + QStringLiteral(" ほか ") + QString::number(others) + QStringLiteral(" 件のプレイリスト"),
                  names.first() + QStringLiteral(" and ") + enN(others, QStringLiteral("other playlist")));
    }
    return dt(names.join(QStringLiteral("・")), names.join(QStringLiteral(", ")));
}

// `single` wins over `count`, which is then not used. Otherwise 12 songs with A and B give "12
// songs will disappear from A, B."
QString playlistDropTitle(int count, const QStringList& names, bool single) {
    const QString lists = playlistDropNames(names);
    if (single) {
        return dt(lists + QStringLiteral(" から、この曲が消えます。"),
                  QStringLiteral("This song will disappear from ") + lists + QStringLiteral("."));
    }
    return dt(lists + QStringLiteral(" から ") + QString::number(count) + QStringLiteral(" 曲が消えます。"),
              enN(count, QStringLiteral("song")) + QStringLiteral(" will disappear from ") + lists + QStringLiteral("."));
}

QCoro::Task<std::optional<PlaylistDropChoice>> confirmPlaylistDrop(QWidget* context, int count, QStringList names,
                                                                   bool single) {
    auto* dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("playlistDropDialog"));
    dialog->setPanelWidth(440 + 44);
    const OrPalette& palette = OrPalette::of(context);
    QLabel* title = styledLabel(playlistDropTitle(count, names, single), ds(16).withWeight(700).withHeight(1.4),
                                palette.text, dialog->panel(), true);
    // Playlist names are part of the title; plain text keeps any markup in them from being
    // interpreted.
    title->setTextFormat(Qt::PlainText);
    title->setFixedWidth(440);
    dialog->panelLayout()->addWidget(title);
    QPointer<OverlayDialog> d(dialog);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // `single` changes only the wording here: both labels end the dialog with keepPlaylistSongs.
    const QString keep = single ? dt(QStringLiteral("この曲だけ入れる"), QStringLiteral("Keep this song"))
                                : dt(QStringLiteral("プレイリストの曲だけ入れる"), QStringLiteral("Keep playlist songs"));
    // The choice travels through the dialog's result as an int, and the cast at the end must
    // mirror this one.
    row->addWidget(new DeskButton(keep, [d] { if (d) d->done(int(PlaylistDropChoice::keepPlaylistSongs)); }, {},
                                  false, false, std::nullopt, dialog->panel()));
    auto* remove = new DeskButton(dt(QStringLiteral("消す"), QStringLiteral("Remove")),
                                  [d] { if (d) d->done(int(PlaylistDropChoice::remove)); }, {}, false, false,
                                  std::nullopt, dialog->panel());
    remove->setInk(palette.danger);
    remove->setObjectName(QStringLiteral("removeButton"));
    row->addWidget(remove);
    dialog->panelLayout()->addSpacing(6);
    dialog->panelLayout()->addLayout(row);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // Dismissal has to be caught before the cast, because toInt() on a null QVariant gives 0,
    // which would be passed on as a choice nobody made.
    if (answer.isNull()) co_return std::nullopt;
    co_return PlaylistDropChoice(answer.toInt());
}

}  // namespace orlun
