/*
 * Turns a LocalFileRecord into JSON text and back, with decode checking the shape of the whole
 * object before it fills a record, so a caller gets either a complete record or a FormatException.
 */
#include "sync/transfer/local_file_record.h"
#include "core/json_field.h"

#include "core/errors.h"

#include <cmath>

namespace orlun {

Json LocalFileRecord::toJson() const {
    Json j = Json::object();
    j["path"] = toStd(path);
    j["fileHash"] = toStd(fileHash);
    j["size"] = size;
    j["owned"] = owned;
    return j;
}

QString LocalFileRecord::encode() const { return QString::fromUtf8(jsonDump(toJson())); }

LocalFileRecord LocalFileRecord::decode(const QString& text) {
    const auto j = jsonParse(text.toUtf8());
    const auto bad = [] { return FormatException(QStringLiteral("ファイルの記録が読めない")); };
    if (!j || !j->is_object()) throw bad();
    const auto path = j->find("path");
    const auto hash = j->find("fileHash");
    const auto size = j->find("size");
    const auto owned = j->find("owned");
    // Each end() test must come before the type test beside it, because a missing key has no value
    // to look at.
    if (path == j->end() || !path->is_string() || hash == j->end() || !hash->is_string() ||
        size == j->end() || !size->is_number() || owned == j->end() || !owned->is_boolean()) {
        throw bad();
    }
    LocalFileRecord r;
    r.path = toQ(path->get<std::string>());
    r.fileHash = toQ(hash->get<std::string>());
    // Being a number is not enough: one that jsonInt64 cannot give as an integer is refused like a
    // wrong type.
    const std::optional<qint64> n = jsonInt64(*size);
    if (!n) throw bad();
    r.size = *n;
    r.owned = owned->get<bool>();
    return r;
}

}  // namespace orlun
