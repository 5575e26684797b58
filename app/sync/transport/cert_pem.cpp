/*
 * Turns PEM text into uniform lines, DER bytes and fingerprints. The work starts from pemLines(),
 * so line endings and indentation do not alter a fingerprint. singleCertificate() is the strict
 * entry: it checks block labels, lets Qt parse, then compares the result with pemToDer().
 */
#include "sync/transport/cert_pem.h"

#include "core/errors.h"

#include <QCryptographicHash>
#include <QList>
#include <QStringList>

namespace orlun {

namespace {

QStringList pemLines(const QString& pem) {
    QStringList out;
    const QStringList raw = pem.split(QLatin1Char('\n'));
    for (QString line : raw) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        line = line.trimmed();
        if (!line.isEmpty()) out.append(line);
    }
    return out;
}

}  // namespace

QString normalizePem(const QString& pem) {
    return pemLines(pem).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray pemToDer(const QString& pem) {
    QByteArray b64;
    for (const QString& line : pemLines(pem)) {
        if (line.startsWith(QLatin1String("-----"))) continue;
        b64.append(line.toLatin1());
    }
    auto decoded =
        QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    // Without the abort option Qt skips invalid characters, and a damaged text would decode to
    // other bytes instead of failing here.
    if (!decoded) throw FormatException(QStringLiteral("PEM の中身が Base64 ではない"));
    return *decoded;
}

QString derFingerprint(const QByteArray& der) {
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

QString certFingerprint(const QString& pem) { return derFingerprint(pemToDer(pem)); }

std::optional<QSslCertificate> singleCertificate(const QString& pem) {
    const QStringList lines = pemLines(pem);
    int begins = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("-----BEGIN"))) {
            // A block with another label, such as a key, rejects the whole text even when a good
            // certificate stands beside it.
            if (line != QLatin1String("-----BEGIN CERTIFICATE-----")) return std::nullopt;
            ++begins;
        }
    }
    if (begins != 1) return std::nullopt;
    const QList<QSslCertificate> certs =
        QSslCertificate::fromData(normalizePem(pem).toLatin1(), QSsl::Pem);
    if (certs.size() != 1 || certs.front().isNull()) return std::nullopt;
    // The stored text must be the same certificate the fingerprint is taken of.
    try {
        // Qt ignores text outside the block, but pemToDer() adds it to the payload, so stray lines
        // show up as a difference or a decoding error.
        if (certs.front().toDer() != pemToDer(pem)) return std::nullopt;
    } catch (const FormatException&) {
        return std::nullopt;
    }
    return certs.front();
}

}  // namespace orlun
