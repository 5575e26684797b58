#include "sync/store/change.h"

#include "sync/store/store_errors.h"
#include "core/json_field.h"

#include <limits>

namespace orlun {

namespace kinds {
bool isKnown(const QString& kind) noexcept {
    return kind == QLatin1String(kTrack) || kind == QLatin1String(kPlaylist) ||
           kind == QLatin1String(kRow) || kind == QLatin1String(kSel) ||
           kind == QLatin1String(kCount) || kind == QLatin1String(kDevice);
}
}  // namespace kinds

namespace {

[[noreturn]] void badShape(const char* key) {
    throw SourcedFormatException(QStringLiteral("変更の形ではない"), QString::fromUtf8(key));
}

const Json& member(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end()) badShape(key);
    return *it;
}

QString stringMember(const Json& json, const char* key) {
    const Json& v = member(json, key);
    if (!v.is_string()) badShape(key);
    return toQ(v.get<std::string>());
}

}  // namespace

bool isJsonInteger(const Json& v) noexcept {
    return jsonInteger(v).has_value();
}

std::optional<qint64> jsonInteger(const Json& v) noexcept {
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer()) return v.get<qint64>();
    return std::nullopt;
}

const Json& fieldOf(const Json& map, const char* key) noexcept { return jsonField(map, key); }

std::optional<QString> textOf(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return toQ(v.get<std::string>());
}

std::optional<Json> parseJsonText(const std::string& text) {
    return jsonParse(std::string_view(text));
}

Json decodeValue(const std::string& text) {
    auto v = parseJsonText(text);
    return v ? std::move(*v) : Json(nullptr);
}

std::string encodeValue(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jsonText(const QString& s) {
    return encodeValue(Json(s.toStdString()));
}

Change Change::fromJson(const Json& json) {
    if (!json.is_object()) badShape("");
    {
        auto it = json.find("k");
        const bool ok =
            it != json.end() && it->is_string() && kinds::isKnown(toQ(it->get<std::string>()));
        if (!ok) {
            QString kind;
            if (it != json.end())
                kind = it->is_string() ? toQ(it->get<std::string>()).left(80) : jsonExcerpt(*it);
            throw SourcedFormatException(QStringLiteral("知らない変更の種類"), kind);
        }
    }
    const Json& f = member(json, "f");
    if (!f.is_object()) badShape("f");
    for (auto it = f.begin(); it != f.end(); ++it) {
        const Json& v = it.value();
        if (!(v.is_null() || v.is_string() || v.is_number() || v.is_boolean())) {
            throw SourcedFormatException(QStringLiteral("変更の値に使えない形"),
                                         jsonExcerpt(v));
        }
    }
    Change c;
    c.origin = stringMember(json, "o");
    const auto seq = jsonInteger(member(json, "s"));
    if (!seq) badShape("s");
    c.seq = *seq;
    c.hlc = Hlc::parse(stringMember(json, "h"));
    c.kind = stringMember(json, "k");
    c.id = stringMember(json, "i");
    c.data = f;
    return c;
}

Json Change::toJson() const {
    Json j = Json::object();
    j["o"] = origin.toStdString();
    j["s"] = seq;
    j["h"] = hlc.toString().toStdString();
    j["k"] = kind.toStdString();
    j["i"] = id.toStdString();
    j["f"] = data;
    return j;
}

QString Change::toString() const {
    return QStringLiteral("Change(%1#%2 %3/%4 %5)")
        .arg(origin)
        .arg(seq)
        .arg(kind, id, toQ(dataText()));
}

std::string Change::dataText() const {
    return encodeValue(data);
}

}  // namespace orlun
