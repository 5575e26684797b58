/*
 * Turns the facts of a track into JSON and compares titles with file names. Two small helpers map
 * a missing optional to JSON null, and both tag() and toFields() go through them, so an absent tag
 * stays visible as null. The file-name functions build on one another: stemOf() cuts what
 * baseName() returns, and isStemTitle() tries both results. Nothing here keeps state or opens the
 * file.
 */
#include "sync/store/track_info.h"

#include "core/path_key.h"

#include <algorithm>

namespace orlun::sync {

namespace {

Json textJson(const std::optional<QString>& v) {
    return v ? Json(v->toStdString()) : Json(nullptr);
}

Json intJson(const std::optional<qint64>& v) {
    return v ? Json(*v) : Json(nullptr);
}

}  // namespace

bool isEditableTag(const QString& name) noexcept {
    for (const char* t : kEditableTags) {
        if (name == QLatin1String(t)) return true;
    }
    return false;
}

// Covers "durationMs" too, which is not editable: isEditableTag() answers false for it.
bool isIntegerTag(const QString& name) noexcept {
    return name == QLatin1String("year") || name == QLatin1String("trackNumber") ||
           name == QLatin1String("trackTotal") || name == QLatin1String("discNumber") ||
           name == QLatin1String("discTotal") || name == QLatin1String("durationMs");
}

Json TrackInfo::tag(const QString& name) const {
    if (name == QLatin1String("title")) return textJson(title);
    if (name == QLatin1String("artist")) return textJson(artist);
    if (name == QLatin1String("album")) return textJson(album);
    if (name == QLatin1String("albumArtist")) return textJson(albumArtist);
    if (name == QLatin1String("composer")) return textJson(composer);
    if (name == QLatin1String("genre")) return textJson(genre);
    if (name == QLatin1String("year")) return intJson(year);
    if (name == QLatin1String("trackNumber")) return intJson(trackNumber);
    if (name == QLatin1String("trackTotal")) return intJson(trackTotal);
    if (name == QLatin1String("discNumber")) return intJson(discNumber);
    if (name == QLatin1String("discTotal")) return intJson(discTotal);
    // "durationMs" ends up here as well, so a null result does not tell an unset tag from a name
    // that is not handled.
    return nullptr;
}

Json TrackInfo::toFields() const {
    Json f = Json::object();
    f["audioHash"] = audioHash.toStdString();
    f["fileHash"] = fileHash.toStdString();
    f["size"] = size;
    f["format"] = format.toStdString();
    f["title"] = textJson(title);
    f["artist"] = textJson(artist);
    f["album"] = textJson(album);
    f["durationMs"] = intJson(durationMs);
    f["relPath"] = textJson(relPath);
    f["albumArtist"] = textJson(albumArtist);
    f["composer"] = textJson(composer);
    f["genre"] = textJson(genre);
    f["year"] = intJson(year);
    f["trackNumber"] = intJson(trackNumber);
    f["trackTotal"] = intJson(trackTotal);
    f["discNumber"] = intJson(discNumber);
    f["discTotal"] = intJson(discTotal);
    return f;
}

}  // namespace orlun::sync

namespace orlun::sync {

std::optional<QString> baseName(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return std::nullopt;
    // lastIndexOf gives -1 when a separator is absent, so a bare name is taken whole from position
    // 0. For "a/b\c.mp3" the later separator is at 3 and the result is "c.mp3".
    const qsizetype cut =
        std::max(path->lastIndexOf(QLatin1Char('/')), path->lastIndexOf(QLatin1Char('\\')));
    const QString last = path->mid(cut + 1);
    // A path that ends in a separator, such as "music/", has no last component.
    if (last.isEmpty()) return std::nullopt;
    return last;
}

std::optional<QString> stemOf(const std::optional<QString>& path) {
    auto base = baseName(path);
    if (!base) return std::nullopt;
    const qsizetype dot = base->lastIndexOf(QLatin1Char('.'));
    // Position 0 is excluded so that ".flac" stays whole; "a.b.mp3" loses just its last part and
    // gives "a.b".
    if (dot >= 1) return base->left(dot);
    return base;
}

bool isStemTitle(const Json& title, const std::optional<QString>& path) {
    if (!title.is_string()) return false;
    // Both sides are normalised, because a composed and a decomposed accent look alike but compare
    // unequal. Case still counts.
    const QString t = toNfc(toQ(title.get<std::string>()));
    if (auto stem = stemOf(path); stem && toNfc(*stem) == t) return true;
    if (auto base = baseName(path); base && toNfc(*base) == t) return true;
    return false;
}

}  // namespace orlun::sync
