#include "sync/store/sync_model.h"

#include "sync/store/change.h"

namespace orlun::sync {

std::optional<QString> Track::title() const {
    return textOf(fieldOf(fields, "title"));
}
std::optional<QString> Track::artist() const {
    return textOf(fieldOf(fields, "artist"));
}
std::optional<QString> Track::format() const {
    return textOf(fieldOf(fields, "format"));
}
std::optional<qint64> Track::size() const {
    return jsonInteger(fieldOf(fields, "size"));
}
std::optional<qint64> Track::durationMs() const {
    return jsonInteger(fieldOf(fields, "durationMs"));
}
std::optional<QString> Track::fileHash() const {
    return textOf(fieldOf(fields, "fileHash"));
}
bool Track::deleted() const {
    return isTrue(fieldOf(fields, "deleted"));
}
bool Track::versionEdited() const {
    return isTrue(fieldOf(fields, "verEdited"));
}

QString Track::toString() const {
    return QStringLiteral("Track(%1 %2)").arg(id, title().value_or(QString()));
}

QString Playlist::name() const {
    return textOf(fieldOf(fields, "name")).value_or(QString());
}

QString PlaylistRow::pos() const {
    const Json& p = fieldOf(fields, "pos");
    if (p.is_string()) return toQ(p.get<std::string>());
    if (p.is_null()) return QString();
    return toQ(encodeValue(p));
}

}  // namespace orlun::sync
