// JSON from disk and from peers: nesting is bounded at parse time, and error texts show
// only a short excerpt of an untrusted value.

#include "core/json.h"
#include "core/json_field.h"
#include "core/pref_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace orlun {
namespace {

// Puts `inner` inside `depth` pairs: nested(2, "[", "]") is "[[1]]". Eight bytes a level cover the
// longest pair used here, six to open and two to close.
QByteArray nested(int depth, const char* open, const char* close, const char* inner = "1") {
    QByteArray out;
    out.reserve(qsizetype(depth) * 8 + 8);
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

TEST(JsonParse, NestingDeeperThanTheBoundIsRefusedWhole) {
    struct Case {
        const char* name;
        QByteArray text;
        bool accepted;
    };
    // Depth counts all open containers, of either type. The objects at the bound start with one
    // level too many, since the inner {} counts as well; mid(5) cuts the first {"a": and
    // chopped(1) its brace. In the wide document the outer object adds the one level that breaks
    // the bound, and 50,000 object-array pairs make 100,000 levels.
    const Case cases[] = {
        {"arrays at the bound", nested(kJsonMaxDepth, "[", "]"), true},
        {"arrays one deeper", nested(kJsonMaxDepth + 1, "[", "]"), false},
        {"objects at the bound", nested(kJsonMaxDepth, "{\"a\":", "}", "{}").mid(5).chopped(1), true},
        {"objects one deeper", nested(kJsonMaxDepth + 1, "{\"a\":", "}"), false},
        {"150,000 arrays", nested(150'000, "[", "]"), false},
        {"100,000 objects and arrays", nested(50'000, "{\"k\":[", "]}"), false},
        {"deep but unterminated", nested(200'000, "[", ""), false},
        {"deep inside a wide valid document",
         "{\"a\":[1,2,3],\"b\":" + nested(kJsonMaxDepth, "[", "]") + "}", false},
        {"wide and shallow", "[" + QByteArray("1,").repeated(100'000) + "1]", true},
    };
    for (const Case& c : cases) {
        const auto parsed = jsonParse(c.text);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
        // The overload for plain text has to apply the same bound.
        const auto viaText = jsonParse(std::string_view(c.text.constData(), size_t(c.text.size())));
        EXPECT_EQ(viaText.has_value(), c.accepted) << c.name;
    }
    // Accepted documents come back whole, in order.
    const auto doc = jsonParse(QByteArray(R"({"b":[1,{"c":"d"}],"a":null})"));
    ASSERT_TRUE(doc);
    // "b" stays before "a": members keep the order of the text and aren't sorted.
    EXPECT_EQ(jsonDump(*doc), QByteArray(R"({"b":[1,{"c":"d"}],"a":null})"));
    EXPECT_FALSE(jsonParse(QByteArray("[1] x")));
    EXPECT_FALSE(jsonParse(QByteArray("")));
}

TEST(JsonParse, ExcerptsAreShortWhateverTheValue) {
    struct Case {
        const char* name;
        Json value;
        QString expected;  // empty: only the length is checked
    };
    Json wide = Json::array();
    for (int i = 0; i < 100'000; ++i) wide.push_back(i);
    Json deep = Json::array();
    for (int i = 0; i < 1'000; ++i) deep = Json::array({std::move(deep)});
    const Case cases[] = {
        {"small object", Json::parse(R"({"a":1})"), R"({"a":1})"},
        {"small nested array", Json::parse(R"([1,[2,{"x":"y"}]])"), R"([1,[2,{"x":"y"}]])"},
        {"text", Json("abc"), R"("abc")"},
        {"wide array", wide, {}},
        {"deep array", deep, {}},
        {"long text", Json(std::string(1'000'000, 'x')), {}},
        {"long key", Json::object({{std::string(1'000'000, 'k'), 1}}), {}},
    };
    for (const Case& c : cases) {
        const QString text = jsonExcerpt(c.value, 40);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(text, c.expected) << c.name;
        } else {
            // 40 characters of the value plus the ellipsis, U+2026, make 41.
            EXPECT_EQ(text.size(), 41) << c.name;
            EXPECT_TRUE(text.endsWith(QChar(0x2026))) << c.name;
        }
    }
    EXPECT_TRUE(jsonExcerpt(wide).startsWith("[0,1,2,3,"));
}

TEST(JsonParse, DeeplyNestedPreferencesFileDoesNotBringTheStoreDown) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("preferences.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"a\":" + nested(150'000, "[", "]") + "}");
    // Closed before the store reads the file, because QFile buffers what is written.
    f.close();
    FilePrefStore store(path);
    // The file is refused as a whole, so the store comes up without the key instead of failing in
    // its constructor.
    EXPECT_FALSE(store.contains("a"));
}

TEST(JsonInt64, NumbersFromOutsideAreReadOnlyWhenInRange) {
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    // Fractions are cut toward zero, so -1.5 gives -1, not -2. 9223372036854775808 is one above
    // the largest qint64, and 18446744073709551615 fits only an unsigned type. 9.3e18 is just
    // outside the range as a double, where a plain cast would be undefined. Text, null and
    // booleans aren't converted, even if they look like numbers.
    const Case cases[] = {
        {"0", 0},
        {"-12", -12},
        {"4096.9", 4096},
        {"-1.5", -1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9.3e18", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"\"12\"", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    for (const Case& c : cases) {
        const Json v = Json::parse(c.text);
        EXPECT_EQ(jsonInt64(v), c.value) << c.text;
    }
    // JSON text has no spelling for NaN or infinity, so these values are built directly. NaN
    // compares false with both limits, so a check that only looks for values beyond them would let
    // it through.
    EXPECT_EQ(jsonInt64(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(jsonInt64(Json(std::numeric_limits<double>::infinity())), std::nullopt);
}

}  // namespace
}  // namespace orlun
