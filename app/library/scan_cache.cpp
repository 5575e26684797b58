/*
 * Reads and writes the tag cache as JSON and stamps files for comparison. fromBytes feeds parse
 * events to CacheBuilder, which assembles one top-level member at a time and hands it to
 * ScanCache::append; the version is judged after the whole text is parsed, so "_v" may stand
 * anywhere. append keeps the entry vector and the key index in step, find reads through the index,
 * and toBytes writes the vector in order. An entry's map is a pointer into its object and shares
 * ownership with it.
 */
#include "library/scan_cache.h"

#include <sys/stat.h>

#include <QFile>

namespace orlun {

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // The inode tells apart a file replaced by another of equal size and time. Seconds are widened
    // to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return FileStamp{qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec),
                     qint64(st.st_ino)};
}

namespace {

std::optional<qint64> intMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    return std::nullopt;
}

// Builds the cache straight from parse events: the top-level members go into the entry list
// without the ordered object's linear key search; each member's value is built as usual.
class CacheBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit CacheBuilder(ScanCache& out) : _out(out) {}

    bool versionOk() const { return _version == ScanCache::kVersion; }

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool string(string_t& v) override { return put(Json(std::move(v))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        // Depth 1 is the document object itself, which is not built as a Json value and so never
        // enters _stack.
        if (_depth == 0) {
            _depth = 1;
            return true;
        }
        return open(Json::object());
    }
    bool start_array(std::size_t) override {
        if (_depth == 0) return false;  // the file must be an object
        return open(Json::array());
    }
    bool key(string_t& k) override {
        if (_depth == 1) {
            _topKey = std::move(k);
        } else {
            // One _key is enough for all nesting levels: place() makes the slot as soon as a value
            // or container starts, before an inner key can overwrite it.
            _key = std::move(k);
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // A value inside a member, or a whole member when it is a scalar.
    bool put(Json v) {
        if (_depth == 0) return false;  // a scalar document is not a cache
        if (_stack.empty()) {
            finishMember(std::move(v));
            return true;
        }
        place(std::move(v));
        return true;
    }

    Json* place(Json v) {
        Json& parent = *_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        Json& slot = parent[_key];
        slot = std::move(v);
        return &slot;
    }

    bool open(Json container) {
        if (_depth >= kJsonMaxDepth) return false;  // refuses the whole cache: read again
        if (_stack.empty()) {
            _member = std::move(container);
            _stack.push_back(&_member);
        } else {
            // The pointers in _stack stay valid because a parent gains no further element until
            // its open child is closed and popped.
            _stack.push_back(place(std::move(container)));
        }
        ++_depth;
        return true;
    }

    bool close() {
        if (_stack.empty()) {  // end of the document object
            _depth = 0;
            return true;
        }
        _stack.pop_back();
        --_depth;
        if (_stack.empty()) finishMember(std::move(_member));
        return true;
    }

    void finishMember(Json value) {
        if (_topKey == "_v") {
            // A missing "_v" leaves -1 and fails versionOk; the comparison is numeric, so 3.0
            // passes while "3" as text does not.
            _version = value.is_number() && value == Json(ScanCache::kVersion)
                           ? ScanCache::kVersion
                           : -1;
            return;
        }
        ScanCache::Entry e;
        e.key = _topKey;
        auto object = std::make_shared<const Json>(std::move(value));
        // A member that is not an object is still kept, with no size, mtime or map, and toBytes
        // writes it back.
        if (object->is_object()) {
            e.size = intMember(*object, "size");
            e.mtime = intMember(*object, "mtime");
            auto m = object->find("m");
            if (m != object->end() && m->is_object()) e.map = TrackMapAlias(object, &*m);
        }
        e.object = std::move(object);
        _out.append(std::move(e));
    }

    static std::shared_ptr<const Json> TrackMapAlias(const std::shared_ptr<const Json>& owner,
                                                     const Json* part) {
        return std::shared_ptr<const Json>(owner, part);
    }

    ScanCache& _out;
    int _depth = 0;
    int _version = -1;
    std::string _topKey;
    std::string _key;
    Json _member;
    std::vector<Json*> _stack;
};

}  // namespace

std::optional<ScanCache> ScanCache::fromBytes(const QByteArray& bytes) {
    ScanCache cache;
    CacheBuilder builder(cache);
    bool ok = false;
    try {
        ok = Json::sax_parse(bytes.begin(), bytes.end(), &builder);
    } catch (...) {
        ok = false;
    }
    if (!ok || !builder.versionOk()) return std::nullopt;
    return cache;
}

// Each entry needs a non-null object here; an empty cache gives {"_v":3}.
QByteArray ScanCache::toBytes() const {
    QByteArray out;
    out.reserve(qsizetype(_entries.size()) * 512 + 16);
    out.append("{\"_v\":");
    out.append(QByteArray::number(kVersion));
    for (const Entry& e : _entries) {
        out.append(',');
        out.append(jsonDump(Json(e.key)));
        out.append(':');
        out.append(jsonDump(*e.object));
    }
    out.append('}');
    return out;
}

// The pointer leads into the entry vector, so a later append may invalidate it.
const ScanCache::Entry* ScanCache::find(const std::string& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_entries[it->second];
}

void ScanCache::append(Entry entry) {
    // try_emplace copies the key, so entry can still be moved afterwards. A repeated key keeps its
    // first position and index.
    auto [it, inserted] = _index.try_emplace(entry.key, _entries.size());
    if (inserted) {
        _entries.push_back(std::move(entry));
    } else {
        _entries[it->second] = std::move(entry);  // a repeated member: the last one counts
    }
}

ScanCache::Entry ScanCache::makeEntry(std::string key, qint64 size, qint64 mtime, Json map) {
    Json object = Json::object();
    object["size"] = size;
    object["mtime"] = mtime;
    object["m"] = std::move(map);
    Entry e;
    e.key = std::move(key);
    e.size = size;
    e.mtime = mtime;
    auto shared = std::make_shared<const Json>(std::move(object));
    // The aliasing pointer keeps the whole object alive while pointing at "m"; it is taken before
    // shared is moved from on the next line.
    e.map = std::shared_ptr<const Json>(shared, &shared->at("m"));
    e.object = std::move(shared);
    return e;
}

}  // namespace orlun
