#pragma once
// Peer: a device this device is paired with — its id, its certificate (which pins every
// connection to it), role, platform, where it was last reached and the pairing's flags.
// Stored as one JSON record per peer in the store's device-local table (see PeerBook).
//
// Thread: any (plain value).

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace orlun {

// Fields that copyWith replaces; unset members keep the peer's own values.
struct PeerEdit {
    std::optional<QString> lastHost{};
    std::optional<int> lastPort{};
    std::optional<bool> initialSyncDone{};
    std::optional<bool> scanned{};
    std::optional<bool> theyScanned{};
    std::optional<bool> awaitingConfirm{};
    std::optional<QString> confirmCode{};
};

struct Peer {
    QString deviceId;
    QString cert;      // PEM
    QString role;      // "base" or "mobile"
    QString platform;  // as the peer said when pairing, or "unknown"
    QDateTime pairedAt;
    std::optional<QString> lastHost{};
    std::optional<int> lastPort{};
    bool initialSyncDone = false;
    bool scanned = false;      // this device trusts the peer
    bool theyScanned = false;  // the peer trusts this device
    std::optional<QString> pairedName{};
    bool awaitingConfirm = false;
    // Only on the Peer that a pairing by a text invite returns; never stored.
    std::optional<QString> confirmCode{};

    // scanned, role "base" and not awaiting the confirmation.
    bool trustedAsBase() const;
    // certFingerprint of cert, computed on first use. Throws FormatException for a cert
    // that is not Base64.
    const QString& fingerprint() const;

    // Everything kept except the given fields; confirmCode is the given one or none.
    Peer copyWith(const PeerEdit& edit = {}) const;

    // Throws FormatException for a record that breaks the stored form: a required key that
    // is missing or not a string, a "pairedAt" that does not parse, a mistyped optional key,
    // a device id outside the safe character set, a "cert" that is not exactly one X.509
    // certificate.
    static Peer fromJson(const Json& json);
    // Keys in order: deviceId, cert, role, platform, pairedAt, lastHost, lastPort,
    // initialSyncDone, scanned, theyScanned, [pairedName], [awaitingConfirm: true].
    Json toJson() const;

    bool operator==(const Peer& o) const;

private:
    mutable QString _fingerprint;
};

// ISO-8601 UTC text with milliseconds and "Z".
QString isoUtc(const QDateTime& time);

}  // namespace orlun
