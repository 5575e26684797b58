/*
 * Announces this device over Bonjour, and withdraws it, by calling the platform host through the
 * channel hub. advertise turns every failed answer into one StateError, while stop ignores
 * failures, so it can be called when nothing is advertised or the hub is gone.
 */
#include "sync/base/service_advertiser.h"

#include "core/channel_hub.h"
#include "core/contracts/bonjour_channel.h"
#include "core/errors.h"

namespace orlun {

namespace {
const QString channel = bonjour_channel::name;
}

ServiceAdvertiser::ServiceAdvertiser(ChannelHub* hub) : _hub(hub) {}

QCoro::Task<> ServiceAdvertiser::advertise(QString deviceId, int port) {
    const QString failed = QStringLiteral("NetService で名乗れなかった");
    // A QPointer turns null when the hub is destroyed, so a missing hub ends in the same error as
    // a refusal.
    QPointer<ChannelHub> hub = _hub;
    if (!hub) throw StateError(failed);
    const QVariantMap txt{{QStringLiteral("id"), deviceId},
                          {QStringLiteral("v"), QStringLiteral("1")},
                          {QStringLiteral("l"), QStringLiteral("3")},
                          {QStringLiteral("m"), QStringLiteral("3")}};
    const QVariantMap args{{bonjour_channel::key::type, QString::fromLatin1(serviceType)},
                           {bonjour_channel::key::name, deviceId},
                           {bonjour_channel::key::port, port},
                           {bonjour_channel::key::txt, txt}};
    QVariant answer;
    try {
        auto call = hub->callHost(channel, bonjour_channel::method::advertise, args);
        answer = co_await std::move(call);
    } catch (...) {
        // The invalid value fails the type check below, so a call that throws is reported like a
        // refusal.
        answer = QVariant();
    }
    // Only a real bool true counts as success; an empty answer or another type does not.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) throw StateError(failed);
}

QCoro::Task<> ServiceAdvertiser::stop() {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return;
    try {
        auto call = hub->callHost(channel, bonjour_channel::method::stop);
        co_await std::move(call);
    } catch (...) {
    }
}

}  // namespace orlun
