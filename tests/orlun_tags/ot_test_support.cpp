/*
 * Wraps the C interface of the tag library in Qt and standard types for the tests, and builds or
 * inspects the files they use. The wrappers copy each returned buffer and then release it with
 * ot_free, so tests never hold library memory. Tests usually copy a fixture into a temporary
 * folder, alter it through the library or through the byte-level helpers, and read it back. Those
 * helpers edit RIFF and FLAC structures directly, independently of the library under test.
 */
#include "ot_test_support.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orlun_tags.h"

namespace ottest {

std::string readAnswer(const char* path) {
    char* answer = ot_read(path);
    // The text is copied before the buffer is freed. A null answer becomes a visible marker, so a
    // comparison fails instead of crashing.
    std::string text = answer ? answer : "<null>";
    ot_free(answer);
    return text;
}

std::string readAnswer(const QString& path) {
    return readAnswer(path.toUtf8().constData());
}

std::string write(const QString& path, const std::vector<Edit>& text, const Cover& cover,
                  const std::vector<Edit>& raw) {
    // Collects pointers into the strings of the edits, without copying, so the edits must outlive
    // the call. An edit without a value passes a null pointer.
    auto arrays = [](const std::vector<Edit>& edits, std::vector<const char*>& keys,
                     std::vector<const char*>& values) {
        for (const Edit& e : edits) {
            keys.push_back(e.first.c_str());
            values.push_back(e.second ? e.second->c_str() : nullptr);
        }
        // An empty vector's data() may be null; one placeholder gives a real array, while the
        // count passed on is still 0 because it comes from the edits.
        if (keys.empty()) {
            keys.push_back(nullptr);
            values.push_back(nullptr);
        }
    };
    std::vector<const char*> keys, values, rawKeys, rawValues;
    arrays(text, keys, values);
    arrays(raw, rawKeys, rawValues);
    // Held in a variable so that the pointer passed to ot_write stays valid for the whole call.
    const QByteArray p = path.toUtf8();
    // nullBytes swaps only the pointer; the length still comes from cover.bytes, so a test can
    // pair null with a non-zero length.
    const auto* bytes = cover.nullBytes
                            ? nullptr
                            : reinterpret_cast<const unsigned char*>(cover.bytes.constData());
    char* answer = ot_write(p.constData(), static_cast<int32_t>(text.size()), keys.data(),
                            values.data(), cover.mode, bytes,
                            static_cast<int32_t>(cover.bytes.size()), cover.mime,
                            static_cast<int32_t>(raw.size()), rawKeys.data(), rawValues.data());
    std::string result = answer ? answer : "<null>";
    ot_free(answer);
    return result;
}

std::optional<QByteArray> picture(const QString& path) {
    unsigned char* slot = reinterpret_cast<unsigned char*>(&slot);  // must be overwritten
    const int32_t n = ot_picture(path.toUtf8().constData(), &slot);
    // A negative length also ends here, but fails the first check; the second catches a slot left
    // at its starting value.
    if (n <= 0) {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(slot, nullptr);
        return std::nullopt;
    }
    EXPECT_NE(slot, nullptr);
    QByteArray bytes(reinterpret_cast<const char*>(slot), n);
    ot_free(slot);
    return bytes;
}

std::string fieldsOf(const std::string& answer) {
    const auto doc = nlohmann::ordered_json::parse(answer);
    // An answer without fields, such as a failure document, gives an empty object.
    return doc.contains("fields") ? doc["fields"].dump() : "{}";
}

QString fixture(const QString& name) {
    return QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + name;
}

QString copyFixture(const QTemporaryDir& dir, const QString& name, const QString& as) {
    const QString target = dir.filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(fixture(name), target)) ADD_FAILURE() << "copy failed: " << name.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
    return target;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(bytes);
}

namespace {
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
}  // namespace

void appendRiffChunk(const QString& path, const QByteArray& id, const QByteArray& data) {
    QByteArray bytes = fileBytes(path);
    // The size field counts the data without its pad byte: 5 bytes of data store size 5 and add 8
    // + 5 + 1 = 14 bytes to the file.
    bytes += id + le32(static_cast<quint32>(data.size())) + data;
    if (data.size() % 2) bytes += '\0';
    // The RIFF size at offset 4 leaves out the 8 bytes of its own header, and must be renewed
    // after the chunk and its padding are added.
    const QByteArray size = le32(static_cast<quint32>(bytes.size() - 8));
    bytes.replace(4, 4, size);
    writeBytes(path, bytes);
}

QByteArray infoList(const std::vector<std::pair<QByteArray, QByteArray>>& chunks) {
    QByteArray list = "INFO";
    for (const auto& [id, text] : chunks) {
        // The terminating zero counts towards the size: a text of 2 bytes stores size 3 and gets a
        // pad byte, one of 3 bytes stores 4 and gets none.
        const QByteArray data = text + '\0';
        list += id + le32(static_cast<quint32>(data.size())) + data;
        if (data.size() % 2) list += '\0';
    }
    return list;
}

std::optional<QByteArray> infoChunk(const QString& path, const QByteArray& id) {
    const QByteArray bytes = fileBytes(path);
    // Skips the 12 bytes of RIFF id, size and form type; chunks start after them.
    qsizetype p = 12;
    while (p + 8 <= bytes.size()) {
        const QByteArray chunkId = bytes.mid(p, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + p + 4);
        if (chunkId == "LIST" && bytes.mid(p + 8, 4) == "INFO") {
            qsizetype q = p + 12;
            // Limits the list to the file's end when its stated size runs past it.
            const qsizetype end = std::min<qsizetype>(p + 8 + size, bytes.size());
            while (q + 8 <= end) {
                const quint32 sub = qFromLittleEndian<quint32>(bytes.constData() + q + 4);
                if (bytes.mid(q, 4) == id) {
                    // Trailing zeros are dropped, so a found but empty text gives an empty array,
                    // while an absent id gives no value.
                    QByteArray data = bytes.mid(q + 8, sub);
                    while (data.endsWith('\0')) data.chop(1);
                    return data;
                }
                q += 8 + sub + (sub % 2);
            }
        }
        p += 8 + size + (size % 2);
    }
    return std::nullopt;
}

void replaceFlacComments(const QString& path, const std::vector<std::string>& entries) {
    const QByteArray bytes = fileBytes(path);
    // Lengths inside the comment block are little-endian, unlike the big-endian sizes of the FLAC
    // block headers below. The entries go in as raw bytes, so they need not be valid UTF-8.
    QByteArray body = le32(4) + "test" + le32(static_cast<quint32>(entries.size()));
    for (const std::string& e : entries) {
        body += le32(static_cast<quint32>(e.size())) + QByteArray(e.data(), qsizetype(e.size()));
    }
    QByteArray out = bytes.left(4);  // "fLaC"
    qsizetype p = 4;
    bool last = false;
    while (!last && p + 4 <= bytes.size()) {
        const auto header = static_cast<unsigned char>(bytes[p]);
        last = header & 0x80;
        const int type = header & 0x7f;
        // The size is 24 bits, highest byte first: 00 01 02 gives 256 + 2 = 258.
        const qsizetype size = (qsizetype(quint8(bytes[p + 1])) << 16) |
                               (qsizetype(quint8(bytes[p + 2])) << 8) | quint8(bytes[p + 3]);
        QByteArray block = bytes.mid(p + 4, size);
        // Only an existing comment block is exchanged; a file without one gets none.
        if (type == 4) block = body;
        out += char((last ? 0x80 : 0) | type);
        out += char((block.size() >> 16) & 0xff);
        out += char((block.size() >> 8) & 0xff);
        out += char(block.size() & 0xff);
        out += block;
        // Advances by the old size, since p walks the input even when the new block is longer or
        // shorter.
        p += 4 + size;
    }
    out += bytes.mid(p);
    writeBytes(path, out);
}

QByteArray fakePng(int size, char fill) {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    // size includes the 8 signature bytes: 64 gives 8 plus 56 fill bytes.
    b += QByteArray(size - b.size(), fill);
    return b;
}

QByteArray fakeJpeg(int size, char fill) {
    QByteArray b("\xff\xd8\xff\xe0", 4);
    b += QByteArray(size - b.size(), fill);
    return b;
}

}  // namespace ottest
