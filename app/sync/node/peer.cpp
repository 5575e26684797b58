/*
 * Turns stored peer records into Peer values and back, rejecting a malformed record with a
 * FormatException that names the field. fromJson() checks types while reading and then the form of
 * the device id and certificate, so a returned Peer has passed both. Changes go through
 * copyWith(), which leaves the original untouched. The certificate's fingerprint is computed on
 * first use and cached in the object.
 */
#include "sync/node/peer.h"

#include "core/errors.h"
#include "sync/transport/cert_pem.h"
#include "sync/transport/sync_protocol.h"
#include "sync/store/sync_store.h"

namespace orlun {

namespace {

[[noreturn]] void bad(const char* what) {
    throw FormatException(QStringLiteral("端末の記録の形ではない: ") + QLatin1String(what));
}

QString requiredString(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) bad(key);
    return toQ(it->get<std::string>());
}

// Missing and null both read as false, but a wrong type such as the string "true" is rejected.
bool optionalFlag(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return false;
    if (!it->is_boolean()) bad(key);
    return it->get<bool>();
}

}  // namespace

QString isoUtc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

bool Peer::trustedAsBase() const {
    return scanned && role == QLatin1String(sync_protocol::kRoleBase) && !awaitingConfirm;
}

// The cache is not tied to cert: changing cert after the first call would still return the old
// fingerprint. The reference is valid only as long as this Peer.
const QString& Peer::fingerprint() const {
    if (_fingerprint.isEmpty()) _fingerprint = certFingerprint(cert);
    return _fingerprint;
}

// An unset field of the edit keeps the old value, so an edit cannot turn lastHost or lastPort back
// to none.
Peer Peer::copyWith(const PeerEdit& e) const {
    Peer p = *this;
    if (e.lastHost) p.lastHost = e.lastHost;
    if (e.lastPort) p.lastPort = e.lastPort;
    if (e.initialSyncDone) p.initialSyncDone = *e.initialSyncDone;
    if (e.scanned) p.scanned = *e.scanned;
    if (e.theyScanned) p.theyScanned = *e.theyScanned;
    if (e.awaitingConfirm) p.awaitingConfirm = *e.awaitingConfirm;
    // The exception to that rule: it is copied even when unset, so any edit that does not carry
    // the code drops it.
    p.confirmCode = e.confirmCode;
    return p;
}

Peer Peer::fromJson(const Json& o) {
    if (!o.is_object()) bad("object");
    Peer p;
    p.deviceId = requiredString(o, "deviceId");
    p.cert = requiredString(o, "cert");
    p.role = requiredString(o, "role");
    p.platform = requiredString(o, "platform");
    const QString at = requiredString(o, "pairedAt");
    p.pairedAt = QDateTime::fromString(at, Qt::ISODateWithMs);
    if (!p.pairedAt.isValid()) bad("pairedAt");
    p.pairedAt = p.pairedAt.toUTC();
    if (auto it = o.find("lastHost"); it != o.end() && !it->is_null()) {
        if (!it->is_string()) bad("lastHost");
        p.lastHost = toQ(it->get<std::string>());
    }
    if (auto it = o.find("lastPort"); it != o.end() && !it->is_null()) {
        if (!it->is_number_integer()) bad("lastPort");
        // Read as 64 bits so the range test sees the real number: 4294967376 is refused here,
        // whereas narrowing to int first could turn it into 80.
        const qint64 port = it->get<qint64>();
        if (port < 0 || port > 65535) bad("lastPort");
        p.lastPort = int(port);
    }
    p.initialSyncDone = optionalFlag(o, "initialSyncDone");
    p.scanned = optionalFlag(o, "scanned");
    p.theyScanned = optionalFlag(o, "theyScanned");
    p.awaitingConfirm = optionalFlag(o, "awaitingConfirm");
    if (auto it = o.find("pairedName"); it != o.end()) {
        p.pairedName = StoreDevices::normalizeDeviceName(*it);
    }
    if (!sync_protocol::isSafeDeviceId(p.deviceId)) bad("deviceId");
    if (!singleCertificate(p.cert)) bad("cert");
    return p;
}

// Absent lastHost and lastPort are written as null, while pairedName and awaitingConfirm are left
// out when unset; fromJson() accepts both forms. confirmCode is not written, so it does not
// survive storing.
Json Peer::toJson() const {
    Json o = Json::object();
    o["deviceId"] = toStd(deviceId);
    o["cert"] = toStd(cert);
    o["role"] = toStd(role);
    o["platform"] = toStd(platform);
    o["pairedAt"] = toStd(isoUtc(pairedAt));
    o["lastHost"] = lastHost ? Json(toStd(*lastHost)) : Json(nullptr);
    o["lastPort"] = lastPort ? Json(*lastPort) : Json(nullptr);
    o["initialSyncDone"] = initialSyncDone;
    o["scanned"] = scanned;
    o["theyScanned"] = theyScanned;
    if (pairedName) {
        if (auto name = StoreDevices::normalizeDeviceName(*pairedName)) o["pairedName"] = toStd(*name);
    }
    if (awaitingConfirm) o["awaitingConfirm"] = true;
    return o;
}

// Leaves out the cached fingerprint, which follows from cert and would make equal peers differ by
// whether it had been asked for.
bool Peer::operator==(const Peer& o) const {
    return deviceId == o.deviceId && cert == o.cert && role == o.role && platform == o.platform &&
           pairedAt == o.pairedAt && lastHost == o.lastHost && lastPort == o.lastPort &&
           initialSyncDone == o.initialSyncDone && scanned == o.scanned &&
           theyScanned == o.theyScanned && pairedName == o.pairedName &&
           awaitingConfirm == o.awaitingConfirm && confirmCode == o.confirmCode;
}

}  // namespace orlun
