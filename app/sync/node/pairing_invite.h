#pragma once
// PairingInvite: the one-line link ("orlun://pair?...&c=") that an inviting device shows as a
// QR code or as text: its id, certificate fingerprint, a one-time code, its addresses and
// port, closed by an 8-digit check value against typing and copying damage.
//
// Thread: any (plain value).

#include <QString>
#include <QStringList>

namespace orlun {

struct PairingInvite {
    int v = 1;
    QString id;
    QString fp;
    QString code;
    QStringList ip;
    int port = 0;

    // The link text, query values percent-encoded, then "&c=" and the check value.
    QString toUri() const;
    // The first 8 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8 bytes.
    static QString checksumOf(const QString& text);
    // The invite in any text (a scanned payload, a pasted message, a link broken over lines).
    // Throws FormatException with the reader's message.
    static PairingInvite parse(const QString& text);
};

}  // namespace orlun
