#pragma once
// Small dialogs and notes of the desktop screens: a yes/no question on the overlay layer,
// the question asked before a very broad folder is used, and the snack (a short note at the
// bottom of the window). Thread: main thread.

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;
class QVBoxLayout;

#include "widgets/desk_snack.h"

namespace orlun {

class OverlayDialog;

struct DeskQuestion {
    QString title;
    QString body;
    QString cancel;
    QString action;
    bool danger = false;
    int width = 420;
    // Extra content below the body (check boxes); called once with the panel's layout.
    std::function<void(OverlayDialog*, QVBoxLayout*)> extra;
};

// The title (16, weight 700) and body (13, dim, line height 1.6) of a dialog panel.
void addDialogTexts(OverlayDialog* dialog, const QString& title, const QString& body);
// Adds the button row: a plain button answering false, a filled one answering true.
void addDialogButtons(OverlayDialog* dialog, const QString& cancel, const QString& action,
                      bool danger = false);

// Shows the question; answers the filled button's true, or nothing when the cancel button
// answered false or the dialog was dismissed (dismissed: std::nullopt).
QCoro::Task<std::optional<bool>> askQuestion(QWidget* context, DeskQuestion question);

// True when the folder may be used: asks only when the folder is very broad.
QCoro::Task<bool> confirmBroadMusicDir(QWidget* context, QString path, bool forReceive = false);

// A short note at the bottom of `context`'s window for four seconds.

}  // namespace orlun
