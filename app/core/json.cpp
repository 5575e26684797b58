/*
 * Turns text into Json values and back, and reads typed members out of them. Both jsonParse
 * overloads go through parseBounded, which feeds the parser's events to a builder that counts
 * nesting and gives up past the limit. The readers test the kind before they convert, so a missing
 * or mistyped member ends as a fallback, an empty result or null. jsonExcerpt walks a value with
 * bounds of its own, on length and depth.
 */
#include "core/json.h"
#include "core/json_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlun {

QByteArray jsonDump(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// Builds the document like the library's own parser, refusing it as soon as arrays and
// objects nest deeper than kJsonMaxDepth: the parse stops there, so a hostile document
// never reaches code that walks it recursively (copy, compare, dump).
class DepthLimitedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // With false the DOM parser records an error and returns false instead of throwing; failed()
    // asks for it afterwards.
    explicit DepthLimitedBuilder(Json& out) : _dom(out, false) {}

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return _dom.number_float(v, s); }
    bool string(string_t& v) { return _dom.string(v); }
    bool binary(binary_t& v) { return _dom.binary(v); }
    bool key(string_t& k) { return _dom.key(k); }
    // The level is counted before the DOM parser sees the container; a false return makes
    // sax_parse stop there.
    bool start_object(std::size_t n) { return deeper() && _dom.start_object(n); }
    bool start_array(std::size_t n) { return deeper() && _dom.start_array(n); }
    // Closing gives the level back, so siblings do not add up: [[],[]] reaches depth 2, not 3.
    bool end_object() {
        --_depth;
        return _dom.end_object();
    }
    bool end_array() {
        --_depth;
        return _dom.end_array();
    }
    bool parse_error(std::size_t at, const std::string& token,
                     const nlohmann::detail::exception& e) {
        return _dom.parse_error(at, token, e);
    }

    bool failed() const { return _dom.is_errored(); }

private:
    // Counts the container being opened: the 128th nested level passes, the 129th is refused.
    bool deeper() { return ++_depth <= kJsonMaxDepth; }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    int _depth = 0;
};

template <typename It>
std::optional<Json> parseBounded(It first, It last) {
    Json value;
    DepthLimitedBuilder builder(value);
    bool ok = false;
    try {
        ok = Json::sax_parse(first, last, &builder);
    } catch (const std::exception&) {
        ok = false;
    }
    // A refused depth shows only in ok, as the DOM parser is never told of it; value may be half
    // built by then.
    if (!ok || builder.failed()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Json> jsonParse(const QByteArray& bytes) {
    return parseBounded(bytes.begin(), bytes.end());
}

std::optional<Json> jsonParse(std::string_view text) {
    return parseBounded(text.begin(), text.end());
}

namespace {

// Appends the compact JSON text of `v` until `out` holds more than `limit` bytes; nesting
// beyond a few dozen levels shows as "…" (the walk never goes deeper).
void appendExcerpt(const Json& v, std::string& out, size_t limit, int depth) {
    // Tested before each piece is appended, so the text can run past limit; jsonExcerpt makes the
    // final cut.
    if (out.size() > limit) return;
    if (depth > 32) {
        out += "…";
        return;
    }
    if (v.is_array() || v.is_object()) {
        const bool array = v.is_array();
        out += array ? '[' : '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (out.size() > limit) return;
            if (!first) out += ',';
            first = false;
            if (!array) {
                // Wrapping the key in a Json gives it quotes and escapes; cutting it first keeps a
                // huge key from being copied whole.
                appendExcerpt(Json(it.key().substr(0, limit)), out, limit, depth + 1);
                out += ':';
            }
            appendExcerpt(it.value(), out, limit, depth + 1);
        }
        out += array ? ']' : '}';
    } else if (v.is_string() && v.get_ref<const std::string&>().size() > limit) {
        // A cut by bytes can split a UTF-8 sequence; the replace handler puts U+FFFD there instead
        // of throwing.
        out += Json(v.get_ref<const std::string&>().substr(0, limit))
                   .dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

QString jsonExcerpt(const Json& value, int maxChars) {
    std::string text;
    // A UTF-16 unit needs at most 3 bytes of UTF-8, so 4 per character leave enough text to notice
    // a cut: for 80 the walk stops past 320 bytes, at least 107 units. max() keeps a negative
    // maxChars from becoming a huge size_t.
    appendExcerpt(value, text, size_t(std::max(maxChars, 1)) * 4, 0);
    QString out = QString::fromStdString(text);
    if (out.size() > maxChars) {
        out.truncate(maxChars);
        out.append(QChar(0x2026));
    }
    return out;
}

const Json& jsonField(const Json& obj, const char* key) noexcept {
    // One shared null lets a missing member be returned by reference too. A found member is a
    // reference into obj and must not outlive it.
    static const Json none;
    if (!obj.is_object()) return none;
    auto it = obj.find(key);
    return it == obj.end() ? none : *it;
}

std::optional<qint64> jsonInt64(const Json& value) noexcept {
    // Unsigned values go first because is_number_integer() is true for them as well and would skip
    // the range test.
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (!value.is_number_float()) return std::nullopt;
    const double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; every double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits a qint64 and 2^63 does not. Truncated values are
    // tested, so -2.7 gives -2.
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit) return std::nullopt;
    return qint64(d);
}

QString jsonString(const Json& obj, const char* key, const QString& fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return toQ(it->get<std::string>());
}

// A fractional number counts as absent here, even 3.0, for which jsonInt64 gives 3.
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
    // Items of other kinds are skipped: ["a", 1, "b"] gives a and b.
    for (const auto& v : *it) {
        if (v.is_string()) out.append(toQ(v.get<std::string>()));
    }
    return out;
}

}  // namespace orlun
