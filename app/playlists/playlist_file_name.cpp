/*
 * Turns a playlist's name into a file name in fixed steps: characters are replaced, the ends
 * cleaned, a reserved name prefixed and the length capped, and only then is a free number sought.
 * It works on the given set of names alone and does not look at the disk.
 */
#include "playlists/playlist_file_name.h"

#include "core/path_key.h"
#include "core/trim_text.h"
#include "text/unicode_bytes.h"

namespace orlun {

namespace {

// Limits the base name only; the number and the extension come on top.
constexpr qsizetype kMaxUnits = 120;

bool isForbidden(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x1F) return true;
    switch (u) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|':
    case u'?': case u'*':
        return true;
    default:
        return false;
    }
}

// Windows refuses these names whatever extension follows ("con.txt", "com1.m3u8"), and
// ignores blanks before the extension ("con .txt").
bool isReservedDeviceName(const QString& name) {
    // Only the text before the first dot counts: "con.live" is reserved, "my.con" is not.
    QString stem = name.section(u'.', 0, 0).toLower();
    while (stem.endsWith(u' ')) stem.chop(1);
    if (stem == u"con" || stem == u"prn" || stem == u"aux" || stem == u"nul") return true;
    if (stem.size() == 4 && (stem.startsWith(u"com") || stem.startsWith(u"lpt"))) {
        const char16_t d = stem.at(3).unicode();
        // Digits 1-9 and the superscripts ¹ ² ³, which Windows also counts.
        return (d >= u'1' && d <= u'9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

}  // namespace

QString playlistFileName(const QString& name, const QSet<QString>& taken) {
    QString base = toNfc(name);
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (isForbidden(base.at(i))) base[i] = u'_';
    }
    base = trimText(base);
    while (!base.isEmpty() && (base.endsWith(u'.') || base.endsWith(u' '))) base.chop(1);
    if (base.isEmpty()) base = QStringLiteral("playlist");
    // Tested after trimming, because " con" becomes a reserved name only then.
    if (isReservedDeviceName(base)) base.prepend(u'_');
    if (base.size() > kMaxUnits) {
        qsizetype cut = kMaxUnits;
        // A high surrogate as the last unit kept would lose its partner, so it goes too.
        if (base.at(cut - 1).isHighSurrogate()) --cut;
        base.truncate(cut);
    }

    QSet<QString> lowered;
    lowered.reserve(taken.size());
    for (const QString& t : taken) lowered.insert(t.toLower());

    QString candidate = base + QStringLiteral(".m3u8");
    // With "mix.m3u8" taken, the name "Mix" gets "Mix (2).m3u8".
    for (qint64 k = 2; lowered.contains(candidate.toLower()); ++k) {
        candidate = base + QStringLiteral(" (") + QString::number(k) + QStringLiteral(").m3u8");
    }
    return candidate;
}

}  // namespace orlun
