/*
 * Pure string work on paths; nothing here touches the disk. splitPath breaks a path into a root
 * and cleaned components, and normalisation, the matching keys and the relative export paths are
 * built on it. On import, resolveEntryPath turns an entry into a path and sends file URIs through
 * fileUrlToPath; on export, relativeForM3u walks from the playlist's folder to the track. Both
 * choose between Windows and POSIX rules by the look of the paths, not by the system the program
 * runs on.
 */
#include "playlists/m3u_paths.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

#include "core/path_key.h"

namespace orlun {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isSep(QChar c) { return c == u'/' || c == u'\\'; }

// ^[a-zA-Z]:[\\/]
bool startsWithDrive(QStringView p) {
    return p.size() >= 3 && isAsciiLetter(p.at(0)) && p.at(1) == u':' && isSep(p.at(2));
}

QString slashes(QString p) {
    p.replace(u'\\', u'/');
    return p;
}

// A path split into its root ("/", "C:/", "//host/share/" or "" for a relative path, always
// with "/" separators) and its normalised components.
struct SplitPath {
    QString root;
    QStringList parts;
};

// With `windows` set, "C:\Music\.\a\..\b.mp3" gives the root "C:/" and the parts "Music" and
// "b.mp3". Without it, "\" stays an ordinary character of a name.
SplitPath splitPath(const QString& path, bool windows) {
    SplitPath out;
    QString p = windows ? slashes(path) : path;
    qsizetype rest = 0;
    if (windows) {
        if (p.startsWith(u"//")) {
            // UNC: //host/share
            qsizetype hostEnd = p.indexOf(u'/', 2);
            // A host without a share, as in "//host", is all root and has no components.
            if (hostEnd < 0) {
                out.root = p + u'/';
                return out;
            }
            qsizetype shareEnd = p.indexOf(u'/', hostEnd + 1);
            if (shareEnd < 0) shareEnd = p.size();
            // For "//host/share/a" the root is "//host/share/". `rest` points at the separator
            // before "a", which the split then skips as an empty part.
            out.root = p.left(shareEnd) + u'/';
            rest = shareEnd;
        } else if (startsWithDrive(p)) {
            out.root = p.left(2) + u'/';
            rest = 3;
        } else if (p.startsWith(u'/')) {
            out.root = QStringLiteral("/");
            rest = 1;
        }
    } else if (p.startsWith(u'/')) {
        out.root = QStringLiteral("/");
        rest = 1;
    }
    const bool absolute = !out.root.isEmpty();
    const QStringList raw = p.mid(rest).split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : raw) {
        if (part == u".") continue;
        // ".." cancels the component before it. With nothing left to cancel it is dropped under an
        // absolute root ("/../a" is "/a") but kept in a relative path, so "../../a" keeps both.
        if (part == u"..") {
            if (!out.parts.isEmpty() && out.parts.last() != u"..") {
                out.parts.removeLast();
            } else if (!absolute) {
                out.parts.append(part);
            }
            continue;
        }
        out.parts.append(part);
    }
    return out;
}

bool sameComponent(const QString& a, const QString& b, bool windows) {
    return a.compare(b, windows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent-decodes one URI segment as UTF-8; a "%" not followed by two hex digits stays as
// written. None when the bytes are not UTF-8.
std::optional<QString> decodeSegment(QStringView segment) {
    // Escapes are gathered as bytes and decoded together at the end, because one character can
    // span several of them: "%C3%A9" is a single "é".
    QByteArray bytes;
    bytes.reserve(segment.size());
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment.at(i);
        if (c == u'%' && i + 2 < segment.size()) {
            const int hi = hexValue(segment.at(i + 1).unicode());
            const int lo = hexValue(segment.at(i + 2).unicode());
            if (hi >= 0 && lo >= 0) {
                bytes.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.append(QStringView(&c, 1).toUtf8());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool hasWindowsReservedChar(const QString& s) {
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*':
        case u'/': case u'\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

}  // namespace

bool looksWindowsPath(const QString& path) {
    return startsWithDrive(path) || path.contains(u'\\');
}

QString normalizePosixPath(const QString& path) {
    // A "\" still in the path at this point counts as part of a name, so a key that should treat
    // it as a separator needs it converted before this call.
    const SplitPath s = splitPath(path, false);
    QString out = s.root + s.parts.join(u'/');
    if (out.isEmpty()) return QStringLiteral(".");
    return out;
}

QString normalizePathKey(const QString& path) {
    return normalizePosixPath(foreignPathKey(toNfc(path)));
}

QString normalizeLocalPathKey(const QString& path) { return normalizePosixPath(pathKeyNfc(path)); }

std::optional<QString> fileUrlToPath(const QString& url, bool windowsStyle) {
    if (!url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return std::nullopt;
    const QStringView rest = QStringView(url).mid(7);
    if (rest.contains(u'?') || rest.contains(u'#')) return std::nullopt;
    const qsizetype slash = rest.indexOf(u'/');
    const QStringView authority = slash < 0 ? rest : rest.left(slash);
    const QStringView pathPart = slash < 0 ? QStringView() : rest.mid(slash);

    QStringList segments;
    // pathPart begins with "/": the first split element is empty.
    const auto raw = pathPart.split(u'/');
    for (qsizetype i = 1; i < raw.size(); ++i) {
        std::optional<QString> seg = decodeSegment(raw.at(i));
        if (!seg) return std::nullopt;
        if (seg->contains(u'/') || seg->contains(QChar(0))) return std::nullopt;
        segments.append(*seg);
    }

    if (!windowsStyle) {
        if (!authority.isEmpty()) return std::nullopt;
        return QStringLiteral("/") + segments.join(u'/');
    }

    if (!authority.isEmpty()) {
        // A host that cannot be decoded is turned into an empty one and refused by the same test.
        const QString host = decodeSegment(authority).value_or(QString());
        if (host.isEmpty() || hasWindowsReservedChar(host) || host.contains(u'@')) {
            return std::nullopt;
        }
        for (const QString& seg : segments) {
            if (hasWindowsReservedChar(seg)) return std::nullopt;
        }
        return QStringLiteral("\\\\") + host + u'\\' + segments.join(u'\\');
    }
    // A first segment such as "C:" or "C|" is the drive. It is taken off before the check for
    // reserved characters, which would refuse its ":" or "|". Without a drive the result starts
    // with a single "\".
    qsizetype first = 0;
    QString prefix = QStringLiteral("\\");
    if (!segments.isEmpty()) {
        const QString& d = segments.first();
        if (d.size() == 2 && isAsciiLetter(d.at(0)) && (d.at(1) == u':' || d.at(1) == u'|')) {
            prefix = d.left(1) + QStringLiteral(":\\");
            first = 1;
        }
    }
    for (qsizetype i = first; i < segments.size(); ++i) {
        if (hasWindowsReservedChar(segments.at(i))) return std::nullopt;
    }
    return prefix + segments.mid(first).join(u'\\');
}

std::optional<QString> resolveEntryPath(const M3uEntry& entry, const QString& baseFolder) {
    if (entry.isUrl()) return std::nullopt;
    if (entry.isFileUrl()) return fileUrlToPath(entry.path, looksWindowsPath(baseFolder));
    const QString& p = entry.path;
    // A drive or a leading separator of either kind makes the path absolute. "C:a.mp3", with no
    // separator after the colon, is joined like a relative path.
    if (p.startsWith(u'/') || p.startsWith(u'\\') || startsWithDrive(p)) return p;
    // The joined path is not normalised: "..\a.mp3" kept in "/m/lists" gives "/m/lists/../a.mp3".
    return slashes(baseFolder) + u'/' + slashes(p);
}

// Components shared from the start are dropped, each one left in the folder becomes "..", and the
// rest of the track's path follows. For "/m/Artist/a.mp3" seen from "/m/Playlists" only "m" is
// shared, which gives "../Artist/a.mp3".
QString relativeForM3u(const QString& trackPath, const QString& folder) {
    // One path that looks like Windows is enough to treat both that way; the two must be split and
    // compared under the same rules.
    const bool windows = looksWindowsPath(trackPath) || looksWindowsPath(folder);
    const QString t = toNfc(trackPath);
    const QString d = toNfc(folder);
    const SplitPath st = splitPath(t, windows);
    const SplitPath sd = splitPath(d, windows);
    // Another drive (or an absolute path against a relative one): nothing relative to
    // write, the whole path stands.
    if (st.root.compare(sd.root, windows ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0) {
        return slashes(t);
    }
    qsizetype common = 0;
    while (common < st.parts.size() && common < sd.parts.size() &&
           sameComponent(st.parts.at(common), sd.parts.at(common), windows)) {
        ++common;
    }
    // A folder that climbs out of where the track is ("../x" against "y") cannot be
    // walked back: keep the whole path.
    for (qsizetype i = common; i < sd.parts.size(); ++i) {
        if (sd.parts.at(i) == u"..") return slashes(t);
    }
    QStringList out;
    for (qsizetype i = common; i < sd.parts.size(); ++i) out.append(QStringLiteral(".."));
    out.append(st.parts.mid(common));
    if (out.isEmpty()) return QStringLiteral(".");
    return out.join(u'/');
}

QString posixDirname(const QString& path) {
    // Trailing separators do not count, and a run of them before the last name is cut as a whole:
    // "/a//b/" gives "/a".
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/') --end;
    const qsizetype idx = path.lastIndexOf(u'/', end - 1);
    if (idx < 0) return QStringLiteral(".");
    qsizetype cut = idx;
    while (cut > 0 && path.at(cut - 1) == u'/') --cut;
    if (cut == 0) return QStringLiteral("/");
    return path.left(cut);
}

}  // namespace orlun
