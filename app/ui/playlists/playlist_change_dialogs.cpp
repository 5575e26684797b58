/*
 * Runs the playlist-change questions as coroutines that suspend while an overlay dialog is open.
 * askPlaylistChange only builds the dialog and reads its result; the two loops around it choose
 * which change to show and hand each answer to passAnswer, which either delivers it or gives back
 * a newer change for another round. The source can move during a wait, so its lists are read
 * afresh after every dialog instead of being kept. Each loop also holds a QPointer to the calling
 * widget and ends without answering once that widget is gone.
 */
#include "ui/playlists/playlist_change_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "settings/l10n.h"
#include "widgets/desk_button.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_snack.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/playlist_change_text.h"
#include "ui/playlists/playlist_change_source.h"

namespace orlun {

namespace {

constexpr int kContentWidth = 420;

// Answers a copy, not a pointer into the list: callers pass the temporary list that pending() or
// differs() returns, which is destroyed at the end of the calling expression.
std::optional<PlaylistChange> findChange(const QList<PlaylistChange>& list, const QString& appId) {
    for (const PlaylistChange& c : list) {
        if (c.appId == appId) return c;
    }
    return std::nullopt;
}

// The change of the playlist waiting now, else its set-aside one; `fromDiffers` tells which.
std::optional<PlaylistChange> currentChange(const PlaylistChangeSource& source, const QString& appId,
                                            bool* fromDiffers = nullptr) {
    // The waiting list is searched first, so a playlist present in both lists gives its waiting
    // change and `fromDiffers` is false. When neither list has it, `fromDiffers` is left
    // untouched.
    if (auto c = findChange(source.pending(), appId)) {
        if (fromDiffers) *fromDiffers = false;
        return c;
    }
    if (auto c = findChange(source.differs(), appId)) {
        if (fromDiffers) *fromDiffers = true;
        return c;
    }
    return std::nullopt;
}

QLabel* addText(QVBoxLayout* layout, QWidget* parent, const QString& text, const TextStyle& style,
                const QColor& color) {
    QLabel* label = styledLabel(text, style, color, parent, true);
    // QLabel guesses the format by default, so a playlist name such as "<b>Mix</b>" would be drawn
    // as markup instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(kContentWidth);
    layout->addWidget(label);
    return label;
}

// Passes the answer to the change the user saw. Answers the change to show next: the one
// that replaced the shown change while the dialog was open, else none (the answer went in).
std::optional<PlaylistChange> passAnswer(QWidget* context, PlaylistChangeSource& source,
                                         const PlaylistChange& shown, const PlaylistChangeAnswer& a) {
    // First check, before anything is sent: if the source now holds a different change for this
    // playlist, the answer belongs to something the user has not seen, so it is dropped and the
    // new change goes back to the caller's loop. When no change is left at all, the code still
    // goes on to answer().
    const std::optional<PlaylistChange> now = currentChange(source, shown.appId);
    if (now && !now->sameAs(shown)) return now;
    source.answer(shown.appId, a.accept, a.dontAsk, shown.shownForm);
    // Second check, because the lists may differ after answer(). A different change now in place
    // is shown next and no confirmation appears. The same change still being listed, for instance
    // set aside after "don't ask", counts as answered.
    const std::optional<PlaylistChange> after = currentChange(source, shown.appId);
    if (after && !after->sameAs(shown)) return after;
    deskSnack(context, playlistChangeAnswered(shown, a.accept, a.dontAsk));
    return std::nullopt;
}

}  // namespace

// `change` is taken by value so that the coroutine keeps its own copy across the wait. `context`
// is used only before the suspension; callers must check for themselves that it still exists
// afterwards.
QCoro::Task<std::optional<PlaylistChangeAnswer>> askPlaylistChange(QWidget* context, PlaylistChange change,
                                                                   int count, bool dontAsk) {
    auto* dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("playlistChangeDialog"));
    dialog->setPanelWidth(kContentWidth + 44);
    const OrPalette& palette = OrPalette::of(context);
    QVBoxLayout* layout = dialog->panelLayout();
    addText(layout, dialog->panel(), playlistChangeTitle(change), ds(16).withWeight(700), palette.text)
        ->setObjectName(QStringLiteral("changeTitle"));
    const QString summary = playlistChangeSummary(change);
    if (!summary.isEmpty()) {
        addText(layout, dialog->panel(), summary, ds(14).withWeight(600), palette.text)
            ->setObjectName(QStringLiteral("changeSummary"));
        layout->addSpacing(10);
    }
    addText(layout, dialog->panel(), playlistChangeBody(change), ds(13), palette.textDim)
        ->setObjectName(QStringLiteral("changeBody"));
    const bool edited = change.kind == PlaylistChangeKind::edited;
    // The box exists for edited changes only, and as a child of the panel it may be destroyed
    // before the coroutine resumes; the QPointer then reads as null.
    QPointer<QCheckBox> box;
    if (edited) {
        box = new QCheckBox(playlistChangeDontAskLabel(), dialog->panel());
        box->setObjectName(QStringLiteral("dontAsk"));
        box->setFont(ds(13).font());
        box->setChecked(dontAsk);
        layout->addWidget(box);
        addText(layout, dialog->panel(), playlistChangeDontAskHint(), ds(11), palette.textDim);
    }
    if (count > 1) {
        layout->addSpacing(10);
        // `count` includes the change being shown, so 3 gives "2 more waiting", and 1 leaves the
        // line out.
        addText(layout, dialog->panel(), dt(QStringLiteral("ほかにも {n} 件の確認待ちがあります"), QStringLiteral("{n} more waiting"))
                    .replace(QStringLiteral("{n}"), QString::number(count - 1)),
                ds(12), palette.textDim)
            ->setObjectName(QStringLiteral("moreWaiting"));
    }
    // Keep answers false, accept true; the checkbox is read when the dialog ends.
    addDialogButtons(dialog, playlistChangeKeepLabel(change), playlistChangeAcceptLabel(change),
                     change.kind == PlaylistChangeKind::deleted);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // This has to come before toBool(): a null QVariant converts to false, which would turn
    // closing the dialog into a Keep answer.
    if (answer.isNull()) co_return std::nullopt;
    PlaylistChangeAnswer out;
    out.accept = answer.toBool();
    // "Don't ask again" goes only with Keep; a ticked box is ignored when the change is accepted.
    out.dontAsk = !out.accept && edited && box && box->isChecked();
    co_return out;
}

QCoro::Task<> askPlaylistChangeForDesk(QWidget* context, PlaylistChangeSource* source, QString appId) {
    if (!source) co_return;
    QPointer<QWidget> alive(context);
    bool fromDiffers = false;
    std::optional<PlaylistChange> change = currentChange(*source, appId, &fromDiffers);
    while (change) {
        // The count is fixed at 1, so no "more waiting" line appears here even if other playlists
        // wait. A set-aside change opens with the box already ticked, as the user chose before.
        auto asking = askPlaylistChange(context, *change, 1, fromDiffers);
        const std::optional<PlaylistChangeAnswer> answer = co_await std::move(asking);
        if (!answer || !alive) co_return;
        change = passAnswer(context, *source, *change, *answer);
        // The replacement may sit in the other list than the change before it, so the checkbox's
        // first value is worked out again for the next round.
        if (change) fromDiffers = !findChange(source->pending(), appId).has_value();
    }
}

QCoro::Task<> askPlaylistChangesDesk(QWidget* context, PlaylistChangeSource* source) {
    if (!source) co_return;
    QPointer<QWidget> alive(context);
    // A snapshot fixes which playlists are asked about and in what order; changes for other
    // playlists that arrive during the dialogs are not added to this run.
    const QList<PlaylistChange> waiting = source->pending();
    const int total = int(waiting.size());
    for (int i = 0; i < total && alive; ++i) {
        std::optional<PlaylistChange> change = findChange(source->pending(), waiting[i].appId);
        // Skips a playlist whose change was answered or replaced since the snapshot. A replacement
        // that arrives while its own dialog is open is different: passAnswer returns it and the
        // inner loop shows it.
        if (!change || !(*change == waiting[i])) continue;
        while (change) {
            // With three changes in the snapshot the dialogs get 3, 2 and 1, so the last one has
            // no "more waiting" line. A replacement shown by the inner loop keeps the same number.
            auto asking = askPlaylistChange(context, *change, total - i);
            const std::optional<PlaylistChangeAnswer> answer = co_await std::move(asking);
            if (!answer || !alive) co_return;
            change = passAnswer(context, *source, *change, *answer);
        }
    }
}

QCoro::Task<> askReturnToSyncDesk(QWidget* context, PlaylistChangeSource* source, QString appId,
                                  QString name) {
    if (!source) co_return;
    QPointer<QWidget> alive(context);
    // Read once, before the dialog opens. It picks the body text and decides whether the match
    // button exists, so with the synced copy gone the user can only cancel or send.
    const bool gone = source->remoteGone(appId);
    auto* dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("returnToSyncDialog"));
    dialog->setPanelWidth(kContentWidth + 44);
    const OrPalette& palette = OrPalette::of(context);
    addText(dialog->panelLayout(), dialog->panel(), playlistReturnTitle(name), ds(16).withWeight(700),
            palette.text);
    addText(dialog->panelLayout(), dialog->panel(), playlistReturnBody(gone), ds(13), palette.textDim);
    // The buttons' callbacks go through this QPointer, so a call made after the dialog's deletion
    // does nothing.
    QPointer<OverlayDialog> d(dialog);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(new DeskButton(dt(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), [d] { if (d) d->done(); }, {}, false, false,
                                  std::nullopt, dialog->panel()));
    if (!gone) {
        row->addWidget(new DeskButton(playlistReturnMatchLabel(), [d] { if (d) d->done(true); }, {}, false,
                                      false, std::nullopt, dialog->panel()));
    }
    row->addWidget(new DeskButton(playlistReturnSendLabel(), [d] { if (d) d->done(false); }, {}, true, false,
                                  std::nullopt, dialog->panel()));
    dialog->panelLayout()->addSpacing(6);
    dialog->panelLayout()->addLayout(row);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // Cancel ends the dialog without a value. Without the null check it would read as false, which
    // is the Send answer, and this device's content would be sent.
    if (answer.isNull() || !alive) co_return;
    // A std::exception from the source ends here as a message on screen; the early return keeps
    // the success message from following it.
    try {
        source->returnToSync(appId, answer.toBool());
    } catch (const std::exception& e) {
        deskSnack(context, QString::fromUtf8(e.what()));
        co_return;
    }
    deskSnack(context, playlistReturned());
}

}  // namespace orlun
