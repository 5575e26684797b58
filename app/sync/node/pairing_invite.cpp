/*
 * Writes a pairing invite as a link and reads it back out of arbitrary text. parse() works in
 * stages: find the scheme, drop whitespace, cut the link out, compare the check value, then read
 * and validate the query fields. The first stage that fails throws, so a caller never gets a
 * half-filled invite. toUri() and parse() must agree on what the check value covers: everything
 * before the last "&c=".
 */
#include "sync/node/pairing_invite.h"

#include "core/errors.h"
#include "sync/transport/sync_protocol.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace orlun {

namespace {

QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

[[noreturn]] void fail(const QString& message) { throw FormatException(message); }

}  // namespace

QString PairingInvite::toUri() const {
    QString link = QStringLiteral("orlun://pair?v=") + QString::number(v) + QStringLiteral("&id=") + encoded(id) +
                   QStringLiteral("&fp=") + encoded(fp) + QStringLiteral("&code=") + encoded(code);
    // The joined list is encoded as one value, so its commas travel as %2C; parse() decodes first
    // and splits afterwards. Without addresses the key is left out.
    if (!ip.isEmpty()) link += QStringLiteral("&ip=") + encoded(ip.join(QLatin1Char(',')));
    link += QStringLiteral("&port=") + QString::number(port);
    return link + QStringLiteral("&c=") + checksumOf(link);
}

QString PairingInvite::checksumOf(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(8));
}

PairingInvite PairingInvite::parse(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("orlun://"));
    if (start < 0) fail(QStringLiteral("招待の文字が見つからない（orlun:// で始まる部分が無い）"));
    QString joined;
    joined.reserve(text.size() - start);
    for (qsizetype i = start; i < text.size(); ++i) {
        // Rejoins a link broken over lines, but also glues any words after it onto its end.
        if (!text[i].isSpace()) joined.append(text[i]);
    }
    // The lazy match stops right after eight check digits, so "&c=1a2b3c4dhello" loses the
    // glued-on "hello". The plain pattern is the fallback for a link without a complete check
    // value and takes the whole printable ASCII run.
    static const QRegularExpression checked(QStringLiteral("^orlun://[!-~]*?&c=[0-9a-fA-F]{8}"));
    static const QRegularExpression plain(QStringLiteral("^orlun://[!-~]*"));
    QRegularExpressionMatch match = checked.match(joined);
    if (!match.hasMatch()) match = plain.match(joined);
    const QString taken = match.captured(0);

    const qsizetype mark = taken.lastIndexOf(QLatin1String("&c="));
    if (mark >= 0) {
        // Lower-casing accepts a check value typed in capitals. A truncated one also lands here,
        // through the plain pattern, and fails the comparison.
        if (taken.mid(mark + 3).toLower() != checksumOf(taken.left(mark))) {
            fail(QStringLiteral("招待の文字が壊れている（確かめの文字が合わない）"));
        }
    }
    const QUrl url(taken);
    if (url.scheme() != QLatin1String("orlun") || url.host() != QLatin1String("pair")) {
        fail(QStringLiteral("Orlun のペアリングの QR ではない"));
    }
    const QUrlQuery query(url);
    auto value = [&](const char* key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    auto has = [&](const char* key) { return query.hasQueryItem(QLatin1String(key)); };

    bool ok = false;
    const int version = value("v").toInt(&ok);
    // A missing "v" yields an empty string, fails toInt and is reported like an unknown version.
    if (!ok || version != 1) fail(QStringLiteral("知らない版のペアリングの QR"));
    PairingInvite invite;
    invite.fp = value("fp");
    static const QRegularExpression fpForm(QStringLiteral("^[0-9a-f]{64}$"));
    if (!fpForm.match(invite.fp).hasMatch()) fail(QStringLiteral("指紋の形が違う"));
    if (!has("id")) fail(QStringLiteral("id が無い"));
    invite.id = value("id");
    // The id becomes part of the keys of the stored peer record.
    if (!sync_protocol::isSafeDeviceId(invite.id)) fail(QStringLiteral("id の形が違う"));
    if (!has("code")) fail(QStringLiteral("code が無い"));
    invite.code = value("code");
    if (has("ip")) {
        for (const QString& part : value("ip").split(QLatin1Char(','))) {
            // Skips the gaps of a list such as "a,,b", which gives two addresses.
            if (!part.isEmpty()) invite.ip.append(part);
        }
    }
    if (!has("port")) fail(QStringLiteral("port が無い"));
    const QString port = value("port");
    invite.port = port.toInt(&ok);
    if (!ok) fail(QStringLiteral("Invalid number: ") + port);
    return invite;
}

}  // namespace orlun
