#pragma once
// The end of the settings screen's one-field dialogs: Cancel and Save under the panel, the
// dialog opened with the field focused, and the answer. Save and Return answer the field's
// text (an empty text is an answer too); Cancel, or the dialog closed otherwise, answers
// none. Thread: main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;

namespace orlun {

class OverlayDialog;

QCoro::Task<std::optional<QString>> askFieldText(OverlayDialog* dialog, QLineEdit* field);

}  // namespace orlun
