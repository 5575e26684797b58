/*
 * Builds the text of an exported playlist in memory and returns it as bytes, without touching the
 * disk. buildM3u8 works out the playlist's folder once and then adds two lines per item, writing
 * the path in whichever form survives on a line of its own.
 */
#include "playlists/m3u_writer.h"

#include <QStringList>

#include "core/path_key.h"
#include "core/trim_text.h"
#include "playlists/m3u_paths.h"
#include "text/unicode_bytes.h"

namespace orlun {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString blankLineBreaks(QString s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isLineBreak(s.at(i))) s[i] = u' ';
    }
    return s;
}

// Whole seconds, rounded half away from zero, without overflow at the extremes.
qint64 roundedSeconds(qint64 ms) {
    // Division truncates toward zero, so the remainder carries the sign of `ms`: 1500 gives 1 and
    // 500, hence 2, and -1500 gives -1 and -500, hence -2. Adding 500 before dividing could
    // overflow.
    qint64 q = ms / 1000;
    const qint64 r = ms % 1000;
    if (r >= 500) ++q;
    if (r <= -500) --q;
    return q;
}

// Whether the text survives being one line of a playlist file read back by any player.
bool standsOnALine(const QString& s) {
    if (s.isEmpty()) return true;
    if (trimText(s) != s) return false;
    for (QChar c : s) {
        if (isLineBreak(c)) return false;
    }
    return true;
}

const char kHex[] = "0123456789ABCDEF";

}  // namespace

QString fileUriForPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    QString out = QStringLiteral("file://");
    // Without this "/" the first component of the path would be read as the URI's host.
    if (!path.startsWith(u'/')) out += u'/';
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                          b == '~' || b == '/';
        if (keep) {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(kHex[b >> 4]);
            out += QChar(kHex[b & 0x0F]);
        }
    }
    return out;
}

QString extinfLine(const M3uWriteItem& item) {
    QStringList names;
    // An absent or empty part takes the " - " with it; when both are missing the line ends at the
    // comma.
    if (item.artist && !item.artist->isEmpty()) names.append(*item.artist);
    if (item.title && !item.title->isEmpty()) names.append(*item.title);
    return QStringLiteral("#EXTINF:") + QString::number(roundedSeconds(item.durationMs)) +
           u',' + blankLineBreaks(names.join(QStringLiteral(" - ")));
}

QByteArray buildM3u8(const QString& playlistPath, const QList<M3uWriteItem>& items) {
    const QString folder = posixDirname(pathKey(playlistPath));
    QString text = QStringLiteral("#EXTM3U\r\n");
    for (const M3uWriteItem& item : items) {
        text += extinfLine(item);
        text += QStringLiteral("\r\n");
        QString line = relativeForM3u(item.path, folder);
        if (!standsOnALine(line)) {
            // The URI is made from the item's own path and not from `line`, since a file URI
            // cannot be relative to the playlist's folder.
            line = fileUriForPath(toNfc(item.path));
        } else if (line.startsWith(u'#')) {
            line.prepend(QStringLiteral("./"));
        }
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

}  // namespace orlun
