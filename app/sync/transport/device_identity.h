#pragma once
// DeviceIdentity: this device's sync identity — a random device id, a self-signed P-256
// certificate and its private key — and the "identity.json" file that keeps it beside the
// sync database. Peers recognise the device by the certificate's fingerprint.
//
// The certificate: X.509 v3, serial = the device id without "-" read as hex, issuer and
// subject CN "orlun" (printable string), valid from 2020-01-01T00:00:00Z for 10,950 days
// (UTCTime), ECDSA with SHA-256, no extensions. The key is stored as SEC 1 PEM.
//
// Thread: the main loop (blocking file work). The key is never logged or shown; toString()
// names only the device id.

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace orlun {

class DeviceIdentity {
public:
    DeviceIdentity(QString deviceId, QString cert, QString key);

    // A new identity for the new device id `deviceId` (a random UUID in its text form, whose
    // hex digits become the serial): P-256 key pair from the secure random source, the
    // self-signed certificate. Throws StateError when OpenSSL fails.
    static DeviceIdentity generate(const QString& deviceId);

    // (identity, incarnation or none), or nullopt when no file exists at the path. Throws
    // FormatException when the file exists but is not a valid identity file.
    static std::optional<std::pair<DeviceIdentity, std::optional<QString>>> readFile(
        const QString& path);
    // Writes the identity file atomically: the parent folder is created (0700 when new), a
    // temporary file path + ".tmp" is created exclusively with mode 0600, written, flushed
    // to disk and renamed over the path. Throws StateError on failure.
    void writeFile(const QString& path, const QString& incarnation) const;

    // The TLS configuration of this device: its certificate and key, the given PEM
    // certificates as the only trusted ones (no system roots). Texts that do not hold exactly
    // one certificate are skipped. Thread: one thread at a time (it keeps the last one made).
    QSslConfiguration context(const QStringList& trust = {}) const;

    const QString& deviceId() const noexcept { return _deviceId; }
    const QString& cert() const noexcept { return _cert; }
    const QString& key() const noexcept { return _key; }
    // certFingerprint of cert, computed on first use.
    const QString& fingerprint() const;

    // "DeviceIdentity(" + device id + ")".
    QString toString() const;

private:
    QString _deviceId;
    QString _cert;
    QString _key;
    mutable QString _fingerprint;
    // The last configuration made and the trust list it was made for: every connection asks
    // for one, mostly with the same list.
    mutable std::optional<std::pair<QStringList, QSslConfiguration>> _lastContext;
};

}  // namespace orlun
