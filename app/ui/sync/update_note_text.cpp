/*
 * Builds the sentence that tells the user which device must update, in the language dt() picks.
 * updateNoteText() first drops verdicts that need no note, then settles what to call the other
 * device, and last picks one of four texts by the side that is behind and by pairing or syncing.
 * Naming falls from the device's own name to a platform word or a general phrase.
 */
#include "ui/sync/update_note_text.h"

#include "widgets/desk_text.h"

namespace orlun {

QString platformLabel(const std::optional<QString>& platform, bool phone) {
    // A missing platform becomes an empty string, matches none of the words and ends at the phone
    // or PC choice, as an unknown one does.
    const QString p = platform.value_or(QString());
    if (p == QLatin1String("windows")) return QStringLiteral("Windows");
    if (p == QLatin1String("macos")) return QStringLiteral("Mac");
    if (p == QLatin1String("android")) return QStringLiteral("Android");
    if (p == QLatin1String("ios")) return QStringLiteral("iPhone");
    return phone ? dt(QStringLiteral("スマホ"), QStringLiteral("phone")) : dt(QStringLiteral("パソコン"), QStringLiteral("PC"));
}

QString nameInNote(const std::optional<QString>& name, const std::optional<QString>& platform, bool phone,
                   const QString& fallback) {
    const QString trimmed = name.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    // A platform that is set but not recognised still skips the fallback: "linux" on a computer
    // gives "PC".
    if (!platform && !phone) return fallback;
    return platformLabel(platform, phone);
}

QString peerLabel(const QString& name, const std::optional<QString>& platform, bool phone) {
    const QString label = platformLabel(platform, phone);
    // "Studio Mac" on macos stays as it is, while "Desk" becomes "Desk (Mac)".
    if (name.toLower().contains(label.toLower())) return name;
    return dt(name + QStringLiteral("（") + label + QStringLiteral("）"), name + QStringLiteral(" (") + label + QStringLiteral(")"));
}

std::optional<QString> updateNoteText(const UpdateNoteFacts& f) {
    if (f.verdict != SyncCompat::updateSelf && f.verdict != SyncCompat::updatePeer) return std::nullopt;
    const QString fallback = f.inviter ? dt(QStringLiteral("相手の端末"), QStringLiteral("the other device"))
                                       : dt(QStringLiteral("もう 1 台のパソコン"), QStringLiteral("the other PC"));
    const QString who = nameInNote(f.name, f.platform, f.phone, fallback);
    if (f.verdict == SyncCompat::updateSelf) {
        if (f.pairing) {
            return dt(QStringLiteral("このパソコンの Orlun Player が古いため、") + who +
                          QStringLiteral(" とペアリングできませんでした。このパソコンの Orlun Player を更新してください"),
                      QStringLiteral("Orlun Player on this PC is out of date, so it could not pair with ") + who +
                          QStringLiteral(". Update Orlun Player on this PC"));
        }
        return dt(QStringLiteral("このパソコンの Orlun Player を更新してください。更新すると ") + who + QStringLiteral(" と同期できます"),
                  QStringLiteral("Update Orlun Player on this PC to sync with ") + who);
    }
    if (f.pairing) {
        return dt(who + QStringLiteral(" の Orlun Player が古いため、ペアリングできませんでした。") + who +
                      QStringLiteral(" の Orlun Player を更新してから、もう一度 QR コードを読み取ってください"),
                  QStringLiteral("Could not pair because Orlun Player on ") + who + QStringLiteral(" is out of date. Update it on ") +
                      who + QStringLiteral(", then scan the QR code again"));
    }
    const QString trimmed = f.name.value_or(QString()).trimmed();
    // For a blank name, who is already a platform word or the fallback, so only a real name gets
    // the bracketed platform.
    const QString label = trimmed.isEmpty() ? who : peerLabel(trimmed, f.platform, f.phone);
    // Used by the Japanese text only: a full-width closing bracket brings its own spacing, so
    // "Desk（Mac）" is followed directly by the particle, while "Studio Mac" gets a space.
    const QString sep = label.endsWith(QStringLiteral("）")) ? QString() : QStringLiteral(" ");
    return dt(label + sep + QStringLiteral("の Orlun Player を更新してください。更新すると同期できます"),
              QStringLiteral("Update Orlun Player on ") + label + QStringLiteral(" to sync"));
}

}  // namespace orlun
