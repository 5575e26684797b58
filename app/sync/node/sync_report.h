#pragma once
// SyncReport: what one successful outgoing round moved.
//
// Thread: any (plain value).

#include <QString>

namespace orlun {

struct SyncReport {
    QString deviceId;
    int changesSent = 0;
    int changesReceived = 0;
    int rounds = 0;  // exchange requests that were answered
    bool initialFullTransfer = false;

    // "SyncReport(<id> 送った n・受け取った n・往復 n[・最初の全部])".
    QString toString() const {
        QString t = QStringLiteral("SyncReport(") + deviceId + QStringLiteral(" 送った ") +
                    QString::number(changesSent) + QStringLiteral("・受け取った ") +
                    QString::number(changesReceived) + QStringLiteral("・往復 ") + QString::number(rounds);
        if (initialFullTransfer) t += QStringLiteral("・最初の全部");
        return t + QLatin1Char(')');
    }
};

}  // namespace orlun
