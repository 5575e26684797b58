/*
 * Does the path and name arithmetic for placing and finding song files. The comparisons first
 * bring both paths to one normalised form and then work on text alone, while resolvedPath asks the
 * file system about links. The naming functions turn ids, hashes and received names into text fit
 * for file names, and partialTrackId recovers the id from such a name.
 */
#include "sync/transfer/transfer_paths.h"

#include "core/path_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orlun {

QString normalisedAbsolute(const QString& path) {
    // cleanPath would leave an empty path empty, so the working folder is returned explicitly.
    if (path.isEmpty()) return QDir::cleanPath(QDir::currentPath());
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Climbs from the full path until something exists, collecting the missing names. If /music links
// to /data and holds no "new", then /music/new/a.mp3 gives /data/new/a.mp3.
QString resolvedPath(const QString& path) {
    QString existing = normalisedAbsolute(path);
    QStringList rest;
    while (true) {
        const QFileInfo info(existing);
        // exists() follows links and is false for a dangling one; without the isSymLink test the
        // walk would treat such a link as a name not created yet.
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();  // empty for a dangling link
            if (real.isEmpty()) return {};
            return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest.join(QLatin1Char('/')));
        }
        const QString parent = info.path();
        // A root is its own parent, so this ends the loop when nothing along the path exists.
        if (parent == existing || parent.isEmpty()) return {};
        rest.prepend(info.fileName());
        existing = parent;
    }
}

namespace {

QStringList componentsOf(const QString& normalised) {
    return normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

bool isStrictlyInside(const QString& path, const QString& folder) {
    const QStringList p = componentsOf(normalisedAbsolute(path));
    const QStringList f = componentsOf(normalisedAbsolute(folder));
    // Equal depth can at best be the folder itself. The test also keeps p[i] in range below.
    // Comparing components keeps /music2/a out of /music, which a plain text prefix would let in.
    if (p.size() <= f.size()) return false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (p[i] != f[i]) return false;
    }
    return true;
}

bool isSamePath(const QString& a, const QString& b) {
    return normalisedAbsolute(a) == normalisedAbsolute(b);
}

QString safeFileName(const QString& id) {
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]{1,80}$"));
    if (kSafe.match(id).hasMatch()) return id;
    // The fallback always has 41 characters, "h" and 40 digits, so its length does not depend on
    // the id.
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    return QLatin1Char('h') + QString::fromLatin1(digest.toHex().left(40));
}

QString fingerprintPart(const QString& fileHash) {
    QString out;
    out.reserve(20);
    // Characters are replaced one for one, then padded: "f1:Ab/9" becomes "f1_Ab_9" and 13
    // underscores. The hash cannot be recovered from the result.
    for (const QChar c : fileHash) {
        if (out.size() == 20) break;
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        out += keep ? c : QLatin1Char('_');
    }
    while (out.size() < 20) out += QLatin1Char('_');
    return out;
}

// Scans from the end because the id itself may contain "-f": "abc-f12-f3_x" gives "abc-f12". The
// marker fits fingerprintPart, which turns a hash starting "f1:" into text starting "f1_".
QString partialTrackId(const QString& fileName) {
    // The last "-f<digits>_"; an occurrence at the very start leaves no id.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        if (fileName[i] != QLatin1Char('-')) continue;
        qsizetype j = i + 1;
        if (j >= fileName.size() || fileName[j] != QLatin1Char('f')) continue;
        ++j;
        const qsizetype digits = j;
        while (j < fileName.size() && fileName[j] >= QLatin1Char('0') && fileName[j] <= QLatin1Char('9')) ++j;
        // At least one digit and then an underscore are required; otherwise the search goes on
        // further left.
        if (j == digits || j >= fileName.size() || fileName[j] != QLatin1Char('_')) continue;
        return i == 0 ? QString() : fileName.left(i);
    }
    return {};
}

QString safeComponent(const QString& component) {
    QString s = toNfc(component);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '<' || u == '>' || u == ':' || u == '"' || u == '/' || u == '\\' ||
            u == '|' || u == '?' || u == '*') {
            c = QLatin1Char('_');
        }
    }
    // Trimming comes first, then dots and spaces are stripped in any mixture: "name. ." becomes
    // "name" and " .. " becomes empty.
    s = s.trimmed();
    qsizetype end = s.size();
    while (end > 0 && (s[end - 1] == QLatin1Char('.') || s[end - 1] == QLatin1Char(' '))) --end;
    s.truncate(end);
    if (s.size() > 120) s.truncate(120);
    return s;
}

QString extensionOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers a missing dot, a dot in a folder name and a leading dot, as in "/a/.hidden", where
    // slash is 2 and dot is 3. For "x.tar.gz" the result is ".gz".
    if (dot <= slash + 1 || dot == path.size() - 1) return {};
    return path.mid(dot);
}

QString withoutExtension(const QString& path) {
    const QString ext = extensionOf(path);
    if (!ext.isEmpty()) return path.left(path.size() - ext.size());
    // A trailing lone dot counts as no extension but is still not part of the stem's use.
    return path;
}

}  // namespace orlun
