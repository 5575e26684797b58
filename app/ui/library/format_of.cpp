#include "ui/library/format_of.h"

#include "library/track.h"

namespace orlun {

QString formatOf(const Track& track) {
    const qsizetype dot = track.path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString ext = track.path.mid(dot + 1).toUpper();
    if (ext == QLatin1String("M4A") || ext == QLatin1String("MP4") || ext == QLatin1String("AAC")) {
        return QStringLiteral("AAC");
    }
    if (ext == QLatin1String("OGG")) return QStringLiteral("Ogg");
    if (ext == QLatin1String("OPUS")) return QStringLiteral("Opus");
    return ext;
}

}  // namespace orlun
