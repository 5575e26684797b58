#pragma once
// The questions a device card asks: whether to unpair the device, and whether this
// computer keeps another computer's songs (asked again from the card's "Change").
// Thread: main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

class SyncBase;

// True only when the user chose "Unpair"; dismissing counts as no.
QCoro::Task<bool> askUnpair(QWidget* context, QString name, bool base);
// "Keep" (true), "Don't keep" (false) or nothing (Cancel or dismissed).
QCoro::Task<std::optional<bool>> askKeepBaseFiles(QWidget* context, QString name);
// Asks and, when an answer came and `context` is still there, stores it for the device.
QCoro::Task<> changeBaseFiles(QWidget* context, SyncBase* base, QString deviceId, QString name);

}  // namespace orlun
