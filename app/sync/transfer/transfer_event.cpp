/*
 * Builds the one-line text forms of transfer items, events and reports, with event texts taking
 * their kind from the shared kind-name function.
 */
#include "sync/transfer/transfer_event.h"

namespace orlun {

QString transferEventKindName(TransferEventKind kind) {
    // The starting value also serves an enum value outside the listed ones, so the pointer is
    // never unset.
    const char* name = "planned";
    switch (kind) {
    case TransferEventKind::planned: name = "planned"; break;
    case TransferEventKind::started: name = "started"; break;
    case TransferEventKind::progress: name = "progress"; break;
    case TransferEventKind::done: name = "done"; break;
    case TransferEventKind::interrupted: name = "interrupted"; break;
    case TransferEventKind::failed: name = "failed"; break;
    }
    return QStringLiteral("TransferEventKind.") + QLatin1String(name);
}

QString TransferItem::toString() const {
    return direction + QLatin1Char(' ') + trackId + QLatin1Char(' ') + QString::number(size);
}

QString TransferEvent::toString() const {
    // Drops the 18-character prefix, turning "TransferEventKind.done" into "done"; sizeof also
    // counts the terminating zero, hence the minus one.
    const QString kindName = transferEventKindName(kind).mid(int(sizeof("TransferEventKind.") - 1));
    // An unknown device prints as "-", while an absent track or direction leaves only its space:
    // "TransferEvent(progress client - abc down 400/1000)".
    QString out = QStringLiteral("TransferEvent(") + kindName + QLatin1Char(' ') + side + QLatin1Char(' ') +
                  deviceId.value_or(QStringLiteral("-")) + QLatin1Char(' ') + trackId.value_or(QString()) +
                  QLatin1Char(' ') + direction.value_or(QString()) + QLatin1Char(' ') +
                  QString::number(bytes) + QLatin1Char('/') + QString::number(size);
    if (reason) out += QLatin1Char(' ') + *reason;
    if (!items.empty()) out += QLatin1Char(' ') + QString::number(items.size()) + QStringLiteral(" 件");
    return out + QLatin1Char(')');
}

QString TransferReport::toString() const {
    // Lists are shown by length; peerLacks is already a count.
    return QStringLiteral("TransferReport(受け取り %1・送り %2・失敗 %3・消した %4・相手に無い %5)")
        .arg(received.size())
        .arg(sent.size())
        .arg(failed.size())
        .arg(removed.size())
        .arg(peerLacks);
}

}  // namespace orlun
