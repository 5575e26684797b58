/*
 * Decides from the text of a path alone how the tag writer treats a file. The file name is cut out
 * first, so a dot in a folder name is not taken for the start of an extension, and the editable
 * check builds on that lookup.
 */
#include "tags/tag_paths.h"

#include <QStringList>

namespace orlun {

namespace {

QString fileNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')),
                                     path.lastIndexOf(QLatin1Char('\\')));
    // Without a separator both searches give -1, so the slice starts at 0 and takes the whole
    // path.
    return path.mid(slash + 1);
}

}  // namespace

QString tagExtension(const QString& path) {
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    return name.mid(dot + 1).toLower();
}

bool isTagEditable(const QString& path) {
    static const QStringList kEditable = {
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("m4a"),
        QStringLiteral("mp4"), QStringLiteral("m4b"),  QStringLiteral("wav"),
    };
    return kEditable.contains(tagExtension(path));
}

bool isFingerprintedExtension(const QString& extension) {
    static const QStringList kFingerprinted = {
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("m4a"),
        QStringLiteral("mp4"), QStringLiteral("m4b"),
    };
    // The comparison is exact, so callers pass the lower-case form that tagExtension gives: "MP3"
    // would not match.
    return kFingerprinted.contains(extension);
}

bool isTagEditTemp(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1String(".orlun-edit-"));
}

}  // namespace orlun
