/*
 * Splits playlist text into trimmed path lines and classifies each path by its prefix. Bytes are
 * decoded first and then take the same route as ready text. Classification reads the stored path
 * afresh on each call, so nothing is cached in an entry.
 */
#include "playlists/m3u_document.h"

#include "core/trim_text.h"
#include "text/text_codec.h"
#include "text/unicode_bytes.h"

namespace orlun {

bool M3uEntry::isFileUrl() const {
    return path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

bool M3uEntry::isUrl() const {
    // ^[a-zA-Z][a-zA-Z0-9+.-]+://
    auto isAsciiLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (path.isEmpty() || !isAsciiLetter(path.at(0))) return false;
    qsizetype i = 1;
    while (i < path.size()) {
        const QChar c = path.at(i);
        if (isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-') {
            ++i;
        } else {
            break;
        }
    }
    if (i < 2) return false;
    if (!QStringView(path).mid(i).startsWith(u"://")) return false;
    return !isFileUrl();
}

M3uDocument parseM3uText(const QString& text) {
    M3uDocument doc;
    const qsizetype n = text.size();
    qsizetype start = 0;
    auto takeLine = [&](qsizetype end) {
        const QString line = trimText(text.mid(start, end - start));
        if (!line.isEmpty() && !line.startsWith(u'#')) doc.entries.append(M3uEntry{line});
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            takeLine(i);
            start = i + 1;
        } else if (c == u'\r') {
            takeLine(i);
            // Steps over the LF of a CR LF pair: in "a\r\nb" i moves from 1 to 2 and start becomes
            // 3.
            if (i + 1 < n && text.at(i + 1) == u'\n') ++i;
            start = i + 1;
        }
    }
    // Takes a last line that has no line break.
    if (start < n) takeLine(n);
    return doc;
}

M3uDocument parseM3u(const QByteArray& bytes) { return parseM3uText(decodeM3uBytes(bytes).text); }

}  // namespace orlun
