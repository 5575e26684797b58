#include "core/json.h"

namespace orlun {

QByteArray jsonDump(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<Json> jsonParse(const QByteArray& bytes) {
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

QString jsonString(const Json& obj, const char* key, const QString& fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return toQ(it->get<std::string>());
}

std::optional<qint64> jsonInt(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

QStringList jsonStringList(const Json& obj, const char* key) {
    QStringList out;
    if (!obj.is_object()) return out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (v.is_string()) out.append(toQ(v.get<std::string>()));
    }
    return out;
}

}  // namespace orlun
