// StoreDevices: each device's published record (role, platform, name, mirror sources, storage).

#include "sync/store/sync_store.h"

#include "core/path_key.h"
#include "core/trim_text.h"

#include <QRegularExpression>

namespace orlun {

namespace {

// Reads and publishes fields of the replicated "device" records. Readers take any device's id and
// check or normalize what they find, so a missing or malformed value gives an empty or false
// result. Writers touch just this device's own record: they compare the wanted value with the
// stored one and hand an edit to the log when the two differ, which keeps repeated declarations
// from adding changes. The own role is also kept in memory between reads, while the other fields
// are fetched on each call.
bool isNameSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Characters that vanish without leaving a space. The name loop tests isNameSpace first, so a tab,
// though below 0x20, separates words, while U+200B inside "a b" leaves no trace. The surrogate
// range here catches lone halves, since pairs are joined beforehand.
bool isDroppedInName(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200B || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
           c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

bool StoreDevices::_isBase() {
    return roleOf(_s._deviceId) == QStringLiteral("base");
}

std::optional<QString> StoreDevices::roleOf(const QString& deviceId) {
    const bool own = deviceId == _s._deviceId;
    // The outer optional says whether the role has been read, the inner one whether there is a
    // role, so "no role declared" is remembered too.
    if (own && _ownRole) return *_ownRole;
    std::optional<QString> role;
    {
        auto c = _s._stmt("SELECT value FROM fields WHERE kind = 'device' AND id = ? AND field = 'role'")
                     .open({deviceId});
        if (c.next()) role = textOf(decodeValue(c.text(0)));
    }
    if (own) _ownRole = role;
    return role;
}

void StoreDevices::declareRole(const QString& role) {
    if (role != QStringLiteral("base") && role != QStringLiteral("mobile")) {
        throw ArgumentError(QStringLiteral("役割は base か mobile: ") + role);
    }
    // A missing role compares unequal to the text, so the first declaration is written.
    if (roleOf(_s._deviceId) != role) {
        Json f = Json::object();
        f["role"] = role.toStdString();
        _s.log()._edit(QString::fromLatin1(kinds::kDevice), _s._deviceId, f);
    }
}

std::optional<QString> StoreDevices::normalizePlatform(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    // Trimming and lower-casing come before the pattern, so " Android " passes as "android", while
    // an empty text, inner spaces or more than 16 characters give no platform.
    const QString p = trimText(toQ(value.get<std::string>())).toLower();
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_-]{1,16}$"));
    if (!re.match(p).hasMatch()) return std::nullopt;
    return p;
}

void StoreDevices::declarePlatform() {
    const auto p = normalizePlatform(Json(SyncStore::kOwnPlatform));
    // An unusable or "unknown" platform is not published; whatever the record holds stays.
    if (!p || *p == QStringLiteral("unknown")) return;
    if (devicePlatform(_s._deviceId) != p) {
        Json f = Json::object();
        f["platform"] = p->toStdString();
        _s.log()._edit(QString::fromLatin1(kinds::kDevice), _s._deviceId, f);
    }
}

std::optional<QString> StoreDevices::devicePlatform(const QString& deviceId) {
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    return normalizePlatform(fieldOf(rec, "platform"));
}

std::optional<QString> StoreDevices::normalizeDeviceName(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return normalizeDeviceName(toQ(value.get<std::string>()));
}

// Composes the text to NFC first, so the limit of 32 counts composed code points, not UTF-16
// units: an emoji outside the BMP counts as one.
std::optional<QString> StoreDevices::normalizeDeviceName(const QString& value) {
    const QString nfc = toNfc(value);
    QString out;
    int written = 0;
    bool pendingSpace = false;
    for (qsizetype i = 0; i < nfc.size(); ++i) {
        char32_t c = nfc.at(i).unicode();
        // Paired surrogates form one code point; a lone one stays in the surrogate range.
        if (QChar::isHighSurrogate(c) && i + 1 < nfc.size() && nfc.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(nfc.at(i), nfc.at(i + 1));
            ++i;
        }
        if (isNameSpace(c)) {
            // A space is only noted here and written once another visible character follows. That
            // strips leading and trailing space and folds a run into one.
            if (written > 0) pendingSpace = true;
            continue;
        }
        if (isDroppedInName(c)) continue;
        if (pendingSpace) {
            // The space and the character after it must both fit. With 30 written they become 31
            // and 32; with 31 the space would end the name, so the name stops there.
            if (written >= 31) break;
            out.append(QLatin1Char(' '));
            ++written;
        }
        if (written >= 32) break;
        out.append(QString::fromUcs4(&c, 1));
        ++written;
        pendingSpace = false;
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

std::optional<QString> StoreDevices::deviceName(const QString& deviceId) {
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    return normalizeDeviceName(fieldOf(rec, "name"));
}

bool StoreDevices::hasDeviceName(const QString& deviceId) {
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    // Tests for the key, not a usable value: a name stored as null counts here, though deviceName
    // returns nothing for it.
    return rec.is_object() && rec.contains("name");
}

void StoreDevices::setDeviceName(const std::optional<QString>& name) {
    const auto n = name ? normalizeDeviceName(*name) : std::nullopt;
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), _s._deviceId);
    // The key test separates a name never set from one cleared. Both normalize to nothing, so
    // without it the first clearing would not be recorded.
    if (rec.is_object() && rec.contains("name") && normalizeDeviceName(rec["name"]) == n) return;
    Json f = Json::object();
    f["name"] = n ? Json(n->toStdString()) : Json(nullptr);
    _s.log()._edit(QString::fromLatin1(kinds::kDevice), _s._deviceId, f);
}

void StoreDevices::declareMirror(const std::set<QString>& sources) {
    QStringList sorted(sources.begin(), sources.end());  // std::set: already in string order
    // The set's fixed order gives equal sets equal text, e.g. b and a become "a,b", which makes
    // the comparison below reliable. An empty set becomes "", which mirrorsFrom reads as no
    // source.
    const std::string t = sorted.join(QLatin1Char(',')).toStdString();
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), _s._deviceId);
    Json change = Json::object();
    const Json& mirror = fieldOf(rec, "mirror");
    // Anything but a stored boolean false, a missing field included, is replaced by false, so the
    // source list alone decides.
    if (!(mirror.is_boolean() && !mirror.get<bool>())) change["mirror"] = false;
    const Json& from = fieldOf(rec, "mirrorFrom");
    if (!(from.is_string() && from.get<std::string>() == t)) change["mirrorFrom"] = t;
    if (!change.empty()) _s.log()._edit(QString::fromLatin1(kinds::kDevice), _s._deviceId, change);
}

bool StoreDevices::mirrorsOf(const QString& deviceId) {
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    return isTrue(fieldOf(rec, "mirror"));
}

// A text in "mirrorFrom" takes precedence: "*" accepts any source, otherwise the id must equal a
// whole entry of the list, so "ab" does not match "abc,d". Without a text, the "mirror" flag
// answers for any non-empty source id.
bool StoreDevices::mirrorsFrom(const QString& deviceId, const QString& sourceId) {
    if (sourceId.isEmpty()) return false;
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    const Json& from = fieldOf(rec, "mirrorFrom");
    if (from.is_string()) {
        const QString t = toQ(from.get<std::string>());
        if (t == QStringLiteral("*")) return true;
        if (t.isEmpty()) return false;
        return t.split(QLatin1Char(',')).contains(sourceId);
    }
    return isTrue(fieldOf(rec, "mirror"));
}

std::optional<DeviceStorage> StoreDevices::deviceStorage(const QString& deviceId) {
    const Json rec = _s._record(QString::fromLatin1(kinds::kDevice), deviceId);
    const auto bytes = jsonInteger(fieldOf(rec, "freeBytes"));
    if (!bytes) return std::nullopt;
    std::optional<qint64> at = jsonInteger(fieldOf(rec, "freeAt"));
    if (!at) {
        // Without "freeAt", the wall time in the clock text of the "freeBytes" field stands in as
        // the time of the measurement.
        auto c = _s._stmt(
                     "SELECT hlc FROM fields WHERE kind = 'device' AND id = ? AND "
                     "field = 'freeBytes'")
                     .open({deviceId});
        if (c.next()) {
            if (auto h = Hlc::tryParse(c.qtext(0))) at = h->wall();
        }
    }
    DeviceStorage s;
    s.freeBytes = *bytes;
    // If neither source yields a time, the result carries the epoch, 1970-01-01 UTC, and the byte
    // count is still returned.
    s.time = QDateTime::fromMSecsSinceEpoch(at.value_or(0), Qt::UTC);
    return s;
}

}  // namespace orlun
