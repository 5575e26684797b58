#include "sync/node/wire_bodies.h"

#include "core/errors.h"
#include "sync/transport/peer_sync_level.h"
#include "sync/transport/sync_protocol.h"

#include <cmath>
#include <limits>

namespace orlun::wire {

namespace {

[[noreturn]] void bad(const QString& what) {
    throw FormatException(what);
}

}  // namespace

Json levelBody() {
    Json o = Json::object();
    o["level"] = sync_protocol::kLevel;
    o["minLevel"] = sync_protocol::kMinLevel;
    o["pkg"] = sync_protocol::kPkg;
    return o;
}

Json helloBody(const QString& deviceId, const QString& role, const QDateTime& now) {
    Json o = Json::object();
    o["deviceId"] = toStd(deviceId);
    o["role"] = toStd(role);
    o["protocol"] = sync_protocol::kProtocol;
    o["time"] = toStd(now.toUTC().toString(Qt::ISODateWithMs));
    append(o, levelBody());
    return o;
}

Json refusalBody(const QString& platform, const std::optional<QString>& name) {
    Json o = Json::object();
    o["reason"] = sync_protocol::reason::kUpdateRequired;
    append(o, levelBody());
    o["platform"] = toStd(platform);
    if (name) o["name"] = toStd(*name);
    return o;
}

Json holdBody(const HoldState& hold) {
    Json o = Json::object();
    o["holdsYou"] = hold.reason ? Json(toStd(normalizeHoldReason(*hold.reason))) : Json(nullptr);
    o["holdAt"] = hold.at;
    if (hold.boot) o["holdBoot"] = toStd(*hold.boot);
    return o;
}

void append(Json& body, const Json& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
}

VersionVector readVector(const Json& value) {
    VersionVector out;
    if (!value.is_object()) return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json& v = it.value();
        if (!v.is_number()) bad(QStringLiteral("known の値が数ではない: ") + toQ(it.key()));
        qint64 n = 0;
        if (v.is_number_integer()) {
            n = v.is_number_unsigned()
                    ? qint64(std::min<quint64>(v.get<quint64>(),
                                               quint64(std::numeric_limits<qint64>::max())))
                    : v.get<qint64>();
        } else {
            const double d = std::trunc(v.get<double>());
            if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
                bad(QStringLiteral("known の値が大きすぎる: ") + toQ(it.key()));
            }
            n = qint64(d);
        }
        out[toQ(it.key())] = n;
    }
    return out;
}

Json vectorJson(const VersionVector& vector) {
    Json o = Json::object();
    for (const auto& [origin, seq] : vector) o[toStd(origin)] = seq;
    return o;
}

Json headsJson(const std::vector<std::pair<QString, Head>>& heads) {
    Json o = Json::object();
    for (const auto& [origin, head] : heads) {
        Json h = Json::object();
        h["seq"] = head.seq;
        h["hlc"] = head.hlc ? Json(toStd(*head.hlc)) : Json(nullptr);
        o[toStd(origin)] = h;
    }
    return o;
}

std::vector<Change> readChanges(const Json& body) {
    std::vector<Change> out;
    if (!body.is_object()) return out;
    auto it = body.find("changes");
    if (it == body.end() || it->is_null()) return out;
    if (!it->is_array()) bad(QStringLiteral("changes がリストではない"));
    out.reserve(it->size());
    for (const Json& entry : *it) out.push_back(Change::fromJson(entry));
    return out;
}

Json changesJson(const std::vector<Change>& changes) {
    Json a = Json::array();
    for (const Change& c : changes) a.push_back(c.toJson());
    return a;
}

QString requireString(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        bad(QLatin1String(key) + QStringLiteral(" が文字列ではない"));
    }
    return toQ(it->get<std::string>());
}

std::optional<bool> optionalBool(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    if (!it->is_boolean()) bad(QLatin1String(key) + QStringLiteral(" が真偽値ではない"));
    return it->get<bool>();
}

}  // namespace orlun::wire
