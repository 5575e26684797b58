#pragma once
// Time limits for engine operations the player cannot cancel.
// Thread: main thread only.

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include "core/clock.h"

namespace orlun {

// Awaits `op` for at most `limitMs` of the clock's time. Answers true when it finished in
// time and false when the time ran out; a late end of `op` is then ignored (the operation
// itself keeps running). Rethrows the failure of an operation that ended in time.
// The clock must outlive the operation.
QCoro::Task<bool> finishWithin(Clock& clock, qint64 limitMs, QCoro::Task<> op);

}  // namespace orlun
