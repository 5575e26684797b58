/*
 * Carries tag reads and writes across the native library's interface. On a read the path goes out
 * as UTF-8, take copies and frees the answer, jsonObjectOf parses it and decodeRead turns it into
 * a TagRead. On a write the values become parallel key and value arrays, whose text and bytes an
 * Arena holds until the call has returned; that answer takes the same way through take and
 * jsonObjectOf before requireOk judges it.
 */
#include "tags/tag_binding.h"

#include "core/errors.h"
#include "core/json.h"

#include <QStringDecoder>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>

namespace orlun::native {

namespace {

// Releases a native answer when it leaves scope, also when decoding throws.
struct AnswerGuard {
    NativeTagLibrary& lib;
    char* answer;
    ~AnswerGuard() {
        if (answer) lib.free(answer);
    }
};

[[noreturn]] void malformed(const char* what) {
    throw FormatException(QStringLiteral("Malformed tag library answer: %1")
                              .arg(QLatin1String(what)));
}

// _take: the answer's text (copied), released with ot_free in every case.
QByteArray take(NativeTagLibrary& lib, char* answer) {
    // The guard is set up before the null check and runs after the returned copy is made. A null
    // answer is reported as malformed and not passed to free.
    AnswerGuard guard{lib, answer};
    if (!answer) malformed("no answer");
    return QByteArray(answer);
}

// _json: the text decoded from UTF-8 and parsed; it must be an object.
Json jsonObjectOf(const QByteArray& text) {
    // The conversion to QString is what runs the decoder: utf8(text) alone is lazy, and hasError
    // would have nothing to report. Stateless makes a sequence cut off at the end of the text an
    // error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(text));
    if (utf8.hasError()) malformed("not UTF-8");
    std::optional<Json> json = jsonParse(text);
    if (!json) malformed("not JSON");
    if (!json->is_object()) malformed("not an object");
    return std::move(*json);
}

// Strings come out without quotes, other values as JSON text: an "err" of 5 gives "5", and a null
// one gives "null", the same code as a missing "err".
QString textOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Raises the library's failure when "ok" is not true.
void requireOk(const Json& answer) {
    // Only the boolean true passes; a missing "ok", the number 1 or the string "true" raises
    // TagIoException.
    const auto ok = answer.find("ok");
    if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) return;
    const auto err = answer.find("err");
    const auto msg = answer.find("msg");
    const QString code = err == answer.end() ? QStringLiteral("null") : textOf(*err);
    const QString message =
        (msg == answer.end() || msg->is_null()) ? QString() : textOf(*msg);
    throw TagIoException(code, message);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pairs of hexadecimal digits; a trailing odd digit is ignored.
QByteArray fromHex(const std::string& hex) {
    // The bytes may start uninitialised because the loop fills each one or throws. "e94" gives one
    // byte: e and 9 become (14 << 4) | 9 = 233, and the lone 4 is dropped.
    QByteArray out(qsizetype(hex.size() / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) malformed("\"l1\" is not hexadecimal");
        out[qsizetype(i / 2)] = char((hi << 4) | lo);
    }
    return out;
}

bool isInteger(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

TagRead decodeRead(const Json& answer) {
    // Comes first, so that a failure answer without "fields" surfaces as TagIoException with its
    // code and not as a FormatException.
    requireOk(answer);
    const auto fields = answer.find("fields");
    if (fields == answer.end() || !fields->is_object()) malformed("\"fields\" is not a map");
    TagRead read;
    // Goes through the known fields, not the answer's keys, so unknown keys are ignored. A missing
    // or null entry leaves the field out of the result.
    for (TagField field : kAllTagFields) {
        const auto entry = fields->find(keyOf(field));
        if (entry == fields->end() || entry->is_null()) continue;
        if (!entry->is_object()) malformed("field entry is not a map");
        const auto v = entry->find("v");
        if (v == entry->end() || !v->is_string()) malformed("field entry without text \"v\"");
        TagText text;
        text.text = QString::fromStdString(v->get<std::string>());
        const auto l1 = entry->find("l1");
        // Keeps absent apart from empty: without "l1" raw stays nullopt, while an "l1" of "" gives
        // an empty byte array.
        if (l1 != entry->end() && !l1->is_null()) {
            if (!l1->is_string()) malformed("\"l1\" is not text");
            text.raw = fromHex(l1->get<std::string>());
        }
        read.fields.emplace(field, std::move(text));
    }
    // From here on the entries are only checked for their form; none of them reaches the TagRead.
    // "id3" may be missing, but a null "id3" is refused.
    const auto format = answer.find("format");
    if (format == answer.end() || !format->is_string()) malformed("\"format\" is not text");
    const auto id3 = answer.find("id3");
    if (id3 != answer.end() && !isInteger(*id3)) malformed("\"id3\" is not an integer");
    const auto pics = answer.find("pics");
    if (pics == answer.end() || !pics->is_array()) malformed("\"pics\" is not a list");
    for (const Json& pic : *pics) {
        if (!pic.is_object()) malformed("picture entry is not a map");
        const auto mime = pic.find("mime");
        const auto size = pic.find("size");
        if (mime == pic.end() || !mime->is_string()) malformed("picture without text \"mime\"");
        if (size == pic.end() || !isInteger(*size)) malformed("picture without integer \"size\"");
    }
    return read;
}

// Argument memory of one write, released as a whole when the write ends.
class Arena {
public:
    const char* text(const QString& s) { return keep(s.toUtf8()); }
    const char* keep(QByteArray bytes) {
        // A deque leaves its elements in place on push_back and no block is changed later, so the
        // pointers handed out stay valid as long as the Arena lives.
        _blocks.push_back(std::move(bytes));
        return _blocks.back().constData();  // QByteArray data is NUL-terminated
    }

private:
    std::deque<QByteArray> _blocks;
};

}  // namespace

// The answers are string literals, so writeInPlace can pass them on without the Arena. With no
// default in the switch, a compiler can warn when a new field has no key.
const char* keyOf(TagField field) noexcept {
    switch (field) {
    case TagField::title: return "title";
    case TagField::artist: return "artist";
    case TagField::album: return "album";
    case TagField::albumArtist: return "albumartist";
    case TagField::track: return "track";
    case TagField::trackTotal: return "tracktotal";
    case TagField::disc: return "disc";
    case TagField::discTotal: return "disctotal";
    case TagField::year: return "year";
    case TagField::genre: return "genre";
    case TagField::composer: return "composer";
    case TagField::lyrics: return "lyrics";
    }
    return "";
}

TagRead decodeReadAnswer(const QByteArray& answer) { return decodeRead(jsonObjectOf(answer)); }

void checkWriteAnswer(const QByteArray& answer) { requireOk(jsonObjectOf(answer)); }

TagRead readTagsNative(const QString& path, NativeTagLibrary& lib) {
    const QByteArray nativePath = path.toUtf8();
    return decodeReadAnswer(take(lib, lib.read(nativePath.constData())));
}

std::optional<QByteArray> readCoverNative(const QString& path, NativeTagLibrary& lib) {
    const QByteArray nativePath = path.toUtf8();
    unsigned char* buffer = nullptr;
    const int32_t count = lib.picture(nativePath.constData(), &buffer);
    // No exception tells a failed read from a file without a picture: a count of 0 or less, or a
    // null buffer, gives nullopt.
    if (count <= 0 || !buffer) return std::nullopt;
    // Frees the buffer once the returned copy has been built, and also when building it throws.
    struct Release {
        NativeTagLibrary& lib;
        unsigned char* p;
        ~Release() { lib.free(p); }
    } release{lib, buffer};
    return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(count));
}

void writeInPlace(const QString& path, const TextFields& text, const CoverEdit& cover,
                  const RawFields& raw, NativeTagLibrary& lib) {
    Arena arena;
    const char* nativePath = arena.text(path);

    // At least one slot, so that data() points to a real element even for an empty list; the count
    // passed to the library is still text.size(), then 0.
    std::vector<const char*> keys(std::max<size_t>(1, text.size()), nullptr);
    std::vector<const char*> values(keys.size(), nullptr);
    for (size_t i = 0; i < text.size(); ++i) {
        keys[i] = keyOf(text[i].first);
        // nullopt becomes a null pointer, while an empty string goes out as a pointer to an empty
        // text.
        values[i] = text[i].second ? arena.text(*text[i].second) : nullptr;
    }

    // KeepCover matches neither branch below and goes out with these values.
    int32_t coverMode = 0;
    const unsigned char* coverBytes = nullptr;
    int32_t coverLength = 0;
    const char* coverMime = nullptr;
    if (std::holds_alternative<RemoveCover>(cover)) {
        coverMode = 2;
    } else if (const auto* set = std::get_if<SetCover>(&cover)) {
        // The length travels as int32_t, so 2,147,483,647 bytes is the most that fits. The throw
        // comes before the native call, so the file has not been touched.
        if (set->bytes.size() > std::numeric_limits<int32_t>::max())
            throw ArgumentError(QStringLiteral("Cover picture too large"));
        coverMode = 1;
        coverBytes = reinterpret_cast<const unsigned char*>(arena.keep(set->bytes));
        coverLength = int32_t(set->bytes.size());
        coverMime = arena.text(set->mime);
    }

    std::vector<const char*> rawKeys(std::max<size_t>(1, raw.size()), nullptr);
    std::vector<const char*> rawValues(rawKeys.size(), nullptr);
    for (size_t i = 0; i < raw.size(); ++i) {
        rawKeys[i] = keyOf(raw[i].first);
        const auto& bytes = raw[i].second;
        // The native side reads a NUL-terminated byte string: a raw value ends at its first
        // 0 byte.
        rawValues[i] = (bytes && !bytes->isEmpty()) ? arena.keep(*bytes) : nullptr;
    }

    checkWriteAnswer(take(lib, lib.write(nativePath, int32_t(text.size()), keys.data(),
                                         values.data(), coverMode, coverBytes, coverLength,
                                         coverMime, int32_t(raw.size()), rawKeys.data(),
                                         rawValues.data())));
}

}  // namespace orlun::native
