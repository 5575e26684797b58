/*
 * Passes advertising requests to the host over a channel: a start that is not confirmed becomes an
 * exception, while a failed stop goes unnoticed by the caller.
 */
#include "sync/base/bonjour.h"

#include "core/channel_hub.h"
#include "core/errors.h"

#include <QVariantMap>

namespace orlun {

QCoro::Task<> MacBonjour::advertise(QString deviceId, int port) {
    const QVariantMap txt{{QStringLiteral("id"), deviceId},
                          {QStringLiteral("v"), QStringLiteral("1")},
                          {QStringLiteral("l"), QStringLiteral("3")},
                          {QStringLiteral("m"), QStringLiteral("3")}};
    const QVariantMap args{{QStringLiteral("type"), QString::fromLatin1(kServiceType)},
                           {QStringLiteral("name"), deviceId},
                           {QStringLiteral("port"), port},
                           {QStringLiteral("txt"), txt}};
    auto call = _hub->callHost(QString::fromLatin1(kChannel), QStringLiteral("advertise"), args);
    const QVariant answer = co_await std::move(call);
    // The type is checked first because QVariant converts loosely: a number 1 would pass toBool()
    // alone, yet only a real boolean true counts as confirmation.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) {
        throw StateError(QStringLiteral("NetService で名乗れなかった"));
    }
}

QCoro::Task<> MacBonjour::stop() {
    try {
        auto call = _hub->callHost(QString::fromLatin1(kChannel), QStringLiteral("stop"));
        // Awaited inside the try, so a failure that arrives with the answer is swallowed too.
        co_await std::move(call);
    } catch (...) {
    }
}

}  // namespace orlun
