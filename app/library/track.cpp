/*
 * Turns the JSON map of a song into a Track and derives folder and format from its path and MIME
 * type. fromMap reads members through textMember and numberMember, which treat absent and null
 * alike and throw on a wrong kind; tagText then drops empty and "<unknown>" texts so that
 * fallbacks can apply. isReadableMap repeats the same kind checks without throwing, so its key
 * lists must follow what fromMap reads. isPlayable rests on the names that format returns.
 */
#include "library/track.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/json.h"
#include "core/trim_text.h"
#include "core/dual_text.h"

namespace orlun {

namespace {

const QString kUnknown = QStringLiteral("<unknown>");

[[noreturn]] void typeError(const char* key, const char* expected) {
    throw FormatException(QStringLiteral("Track map member \"%1\" is not %2")
                              .arg(QLatin1String(key), QLatin1String(expected)));
}

// The member as text; nullopt when absent or null. Throws on any other kind.
std::optional<QString> textMember(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) typeError(key, "text");
    return toQ(it->get<std::string>());
}

qint64 toInteger(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                : qint64(u);
    }
    // Fractions are cut toward zero, 2.9 to 2 and -2.9 to -2, before the range test.
    const double d = std::trunc(v.get<double>());
    // The negated comparisons also catch NaN, which gives the minimum. The bounds lie just inside
    // the 64-bit range, about 9.223e18, so the cast below cannot overflow.
    if (!(d > -9.2e18)) return std::numeric_limits<qint64>::min();
    if (!(d < 9.2e18)) return std::numeric_limits<qint64>::max();
    return qint64(d);
}

// The member as an integer; nullopt when absent or null. Throws on any other kind.
std::optional<qint64> numberMember(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) typeError(key, "a number");
    return toInteger(*it);
}

// Saturates rather than wraps: 3000000000 becomes 2147483647.
int clampInt(qint64 v) {
    return int(qBound(qint64(std::numeric_limits<int>::min()), v,
                      qint64(std::numeric_limits<int>::max())));
}

// Trimmed tag text; nullopt when empty or "<unknown>".
std::optional<QString> tagText(const std::optional<QString>& raw) {
    if (!raw) return std::nullopt;
    QString t = trimText(*raw);
    // The comparison comes after trimming and is case-sensitive.
    if (t.isEmpty() || t == kUnknown) return std::nullopt;
    return t;
}

// A tag member that falls back to the display member when the map lacks the key; a key
// present with null counts as present.
std::optional<QString> tagMember(const Json& map, const char* tagKey, const char* displayKey) {
    // With "title" set to "song" and "tagTitle" null, the song shows "song" but has no tag title.
    // Falling back there would pass a substitute title off as a tag.
    return tagText(textMember(map, map.contains(tagKey) ? tagKey : displayKey));
}

// Makes `tag` share the text of `shown` when both read the same.
void shareEqualText(std::optional<QString>& tag, const QString& shown) {
    // QString shares its buffer on assignment, so the value stays the same and only the duplicate
    // storage goes.
    if (tag && *tag == shown) *tag = shown;
}

QString fileNameOf(const QString& path) {
    // Without a slash lastIndexOf gives -1, and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

Track::FallbackTexts Track::FallbackTexts::current() {
    return {dt(QStringLiteral("不明なアーティスト"), QStringLiteral("Unknown artist")),
            dt(QStringLiteral("不明なアルバム"), QStringLiteral("Unknown album"))};
}

Track Track::fromMap(const Json& map) { return fromMap(map, FallbackTexts::current()); }

Track Track::fromMap(const Json& map, const FallbackTexts& fallbacks) {
    if (!map.is_object()) throw FormatException(QStringLiteral("Track map is not an object"));
    Track t;
    // The path is read first because its file name is the fallback for the title.
    t.path = textMember(map, "path").value_or(QString());
    const auto id = numberMember(map, "id");
    // Only an absent or null id gets here; a wrong kind has already thrown in numberMember.
    if (!id) typeError("id", "a number");
    t.id = *id;

    const QString fileName = fileNameOf(t.path);
    t.title = tagText(textMember(map, "title")).value_or(fileName);
    t.artist = tagText(textMember(map, "artist")).value_or(fallbacks.unknownArtist);
    t.album = tagText(textMember(map, "album")).value_or(fallbacks.unknownAlbum);

    t.albumId = numberMember(map, "albumId").value_or(0);
    t.track = clampInt(numberMember(map, "track").value_or(0));
    t.year = clampInt(numberMember(map, "year").value_or(0));
    t.added = numberMember(map, "added").value_or(0);
    t.duration = std::chrono::milliseconds(numberMember(map, "durationMs").value_or(0));
    t.mime = textMember(map, "mime").value_or(QString());
    t.albumArtist = tagText(textMember(map, "albumArtist")).value_or(QString());

    t.tagTitle = tagMember(map, "tagTitle", "title");
    t.tagArtist = tagMember(map, "tagArtist", "artist");
    t.tagAlbum = tagMember(map, "tagAlbum", "album");
    // A tag text is mostly the shown text itself: the song keeps one copy of it.
    shareEqualText(t.tagTitle, t.title);
    shareEqualText(t.tagArtist, t.artist);
    shareEqualText(t.tagAlbum, t.album);
    if (t.albumArtist == t.artist) t.albumArtist = t.artist;
    return t;
}

bool Track::isReadableMap(const Json& map) noexcept {
    if (!map.is_object()) return false;
    static constexpr const char* kTexts[] = {"path", "title", "artist", "album", "mime",
                                             "albumArtist", "tagTitle", "tagArtist", "tagAlbum"};
    static constexpr const char* kNumbers[] = {"albumId", "track", "year", "added", "durationMs"};
    const auto id = map.find("id");
    // Unlike the other members, "id" may not be null: is_number rejects it.
    if (id == map.end() || !id->is_number()) return false;
    for (const char* key : kTexts) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null() && !it->is_string()) return false;
    }
    for (const char* key : kNumbers) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null() && !it->is_number()) return false;
    }
    return true;
}

QString Track::folderPath() const {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? path : path.left(slash);
}

QString Track::folder() const {
    const QStringList parts = path.split(QLatin1Char('/'));
    // A leading slash yields an empty first part: "/m/a/x.mp3" gives "a", while "/x.mp3" gives an
    // empty name.
    return parts.size() < 2 ? QString() : parts.at(parts.size() - 2);
}

QString Track::format() const {
    const QString m = mime.toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash, so "/a.b/song" has no extension.
    const QString ext = dot > slash ? path.mid(dot + 1).toLower() : QString();
    auto has = [&m](const char* s) { return m.contains(QLatin1String(s)); };
    auto is = [&ext](const char* s) { return ext == QLatin1String(s); };
    // The first match wins, and either MIME type or extension is enough: "audio/mp4" with ".mp3"
    // gives MP3, since that test comes before AAC.
    if (has("flac") || is("flac")) return QStringLiteral("FLAC");
    if (has("mpeg") || is("mp3")) return QStringLiteral("MP3");
    if (has("mp4") || has("aac") || is("m4a") || is("aac")) return QStringLiteral("AAC");
    if (has("wav") || is("wav")) return QStringLiteral("WAV");
    if (has("ogg") || is("ogg") || is("opus")) return QStringLiteral("OGG");
    return ext.toUpper();
}

bool Track::isPlayable() const {
    const QString f = format();
    // A format newly named in format() stays unplayable until it is listed here too.
    return f == QLatin1String("MP3") || f == QLatin1String("AAC") || f == QLatin1String("FLAC") ||
           f == QLatin1String("WAV") || f == QLatin1String("OGG");
}

}  // namespace orlun
