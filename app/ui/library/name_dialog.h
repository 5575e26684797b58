#pragma once
// The name question of the desktop screens: a dialog with one text field (at most 60
// characters) that answers the trimmed text, or nothing when it is blank or cancelled.
// Thread: main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

QCoro::Task<std::optional<QString>> askPlaylistName(QWidget* context, QString title, QString button,
                                                    QString hint, QString initial = {});

}  // namespace orlun
