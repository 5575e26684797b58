#include "ui/library/format_of.h"

#include "library/track.h"

namespace orlun {

QString formatOf(const Track& track) {
    // The extension of the file name only: a dot in a folder's name is none.
    const QString name = track.path.mid(track.path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString ext = name.mid(dot + 1).toUpper();
    if (ext == QLatin1String("M4A") || ext == QLatin1String("MP4") || ext == QLatin1String("AAC")) {
        return QStringLiteral("AAC");
    }
    if (ext == QLatin1String("OGG")) return QStringLiteral("Ogg");
    if (ext == QLatin1String("OPUS")) return QStringLiteral("Opus");
    return ext;
}

}  // namespace orlun
