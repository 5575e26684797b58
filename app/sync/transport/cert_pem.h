#pragma once
// PEM text of certificates and keys, and certificate fingerprints: 64 lower-case hex digits
// of SHA-256 over the certificate's DER bytes. A stored PEM and the DER bytes that the TLS
// layer reports give the same fingerprint for the same certificate.
//
// Thread: any (pure functions).

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <optional>

namespace orlun {

// Lines split at "\n" or "\r\n", each trimmed, empty ones dropped, joined with "\n", one "\n"
// appended.
QString normalizePem(const QString& pem);
// The Base64 payload of every block, concatenated and decoded. Throws FormatException when
// the payload is not Base64.
QByteArray pemToDer(const QString& pem);
// SHA-256 of the bytes as 64 lower-case hex digits.
QString derFingerprint(const QByteArray& der);
// derFingerprint of pemToDer. Throws FormatException like pemToDer.
QString certFingerprint(const QString& pem);

// The certificate of a PEM text that holds exactly one X.509 certificate block and nothing
// else that decodes; nullopt otherwise (damaged, empty, several blocks, a key).
std::optional<QSslCertificate> singleCertificate(const QString& pem);

}  // namespace orlun
