// The real-world files of the shared tag corpus: every answer is well-formed, pictures agree
// with the listed ones, writes on copies stay readable, nothing crashes or grows memory, and
// on files TagLib itself reads the fields agree with its manifest.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <sys/resource.h>

#include "ot_test_support.h"

using namespace ottest;
using Json = nlohmann::ordered_json;

namespace {

QString corpusDir() {
    return QStringLiteral(ORLUN_CORPUS_DIR "/tags");
}

// Leaves out the manifest and notes by suffix and sorts the rest, since QDirIterator promises no
// order; runs then visit the files in the same sequence.
std::vector<QString> corpusFiles() {
    std::vector<QString> files;
    QDirIterator it(corpusDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(".tsv") && !path.endsWith(".md")) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

long peakRssMiB() {
    // ru_maxrss is a high-water mark, in KiB on Linux, hence the division. It never falls, so a
    // difference of two readings shows growth of the peak, not memory still held.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

// Checks the exact shape of a read (or, with write, a write) answer; answers the document.
Json checkShape(const std::string& answer, bool write = false) {
    // Stays null when parsing fails, so callers test is_object before using the result. The
    // ordered JSON type keeps members as written, which the key comparisons below depend on.
    Json doc;
    try {
        doc = Json::parse(answer);  // also rejects invalid UTF-8
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << answer;
        return doc;
    }
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    if (!doc["ok"].get<bool>()) {
        EXPECT_EQ(keys, (std::vector<std::string>{"ok", "err", "msg"}));
        static const std::set<std::string> codes{"format", "open", "readonly", "save", "exception"};
        EXPECT_TRUE(codes.count(doc["err"].get<std::string>())) << answer;
        EXPECT_TRUE(doc["msg"].is_string());
        return doc;
    }
    if (write) {
        EXPECT_EQ(answer, R"({"ok":true})");
        return doc;
    }
    // Builds the expected key order: id3 is optional, but when present it must stand between
    // format and info.
    std::vector<std::string> want{"ok", "format"};
    if (doc.contains("id3")) {
        want.push_back("id3");
        EXPECT_TRUE(doc["id3"] == 3 || doc["id3"] == 4) << answer;
    }
    want.insert(want.end(), {"info", "fields", "pics"});
    EXPECT_EQ(keys, want) << answer;
    EXPECT_TRUE(doc["info"].is_boolean());
    // Accepts only whole bytes in lower case: abff passes, while abf, ABFF and an empty string do
    // not.
    auto isHex = [](const std::string& s) {
        return !s.empty() && s.size() % 2 == 0 &&
               std::all_of(s.begin(), s.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    };
    std::string previous;
    for (const auto& [key, value] : doc["fields"].items()) {
        // Keys must rise strictly in byte order, as in album, artist, title. Starting from an
        // empty string lets the first key pass.
        EXPECT_LT(previous, key);
        previous = key;
        EXPECT_TRUE(value["v"].is_string() && !value["v"].get<std::string>().empty()) << answer;
        if (value.contains("l1")) {
            EXPECT_TRUE(isHex(value["l1"].get<std::string>())) << answer;
        }
    }
    for (const auto& pic : doc["pics"]) {
        EXPECT_TRUE(pic["mime"].is_string());
        // The parser types non-negative integers as unsigned, so a negative or fractional size
        // fails here.
        EXPECT_TRUE(pic["size"].is_number_unsigned());
    }
    return doc;
}

// MANIFEST.tsv rows by file: column name -> unescaped cell.
std::map<QString, std::map<QString, QString>> manifest() {
    std::map<QString, std::map<QString, QString>> rows;
    QFile f(corpusDir() + "/MANIFEST.tsv");
    // A missing manifest gives an empty map: the comparison with TagLib is then skipped, while the
    // other checks still run.
    if (!f.open(QIODevice::ReadOnly)) return rows;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return rows;
    const QStringList header = lines.front().split('\t');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Empty cells are kept by this split, so later cells stay aligned with their header
        // columns.
        const QStringList cells = lines[i].split('\t');
        std::map<QString, QString> row;
        for (qsizetype c = 0; c < header.size() && c < cells.size(); ++c) {
            QString v = cells[c];
            v.replace("\\n", "\n").replace("\\t", "\t").replace("\\r", "\r").replace("\\\\", "\\");
            row[header[c]] = v;
        }
        // The key is the path relative to the corpus folder, the form in which the test looks it
        // up.
        rows[row["file"]] = row;
    }
    return rows;
}

}  // namespace

TEST(OtCorpus, EveryFileAnswersWellFormedWithoutCrashOrGrowth) {
    if (!QDir(corpusDir()).exists()) GTEST_SKIP() << "no tag corpus at " << corpusDir().toStdString();
    const auto files = corpusFiles();
    ASSERT_FALSE(files.empty());
    const auto rows = manifest();
    const long rssBefore = peakRssMiB();
    QTemporaryDir dir;
    int ok = 0, written = 0;
    for (const QString& path : files) {
        const QString rel = QDir(corpusDir()).relativeFilePath(path);
        SCOPED_TRACE(rel.toStdString());
        const Json doc = checkShape(readAnswer(path));
        // A parse failure was already recorded by checkShape; this only avoids reading members of
        // a null document.
        if (!doc.is_object()) continue;
        const std::optional<QByteArray> pic = picture(path);
        if (!doc["ok"].get<bool>()) {
            // Open is the one failure accepted for a read here, so a corpus file with an
            // unsupported extension would fail the test.
            EXPECT_EQ(doc["err"], "open");
            EXPECT_FALSE(pic);
            continue;
        }
        ++ok;
        // The answered picture is one of the listed ones.
        if (pic) {
            bool listed = false;
            for (const auto& p : doc["pics"]) listed |= p["size"] == pic->size();
            EXPECT_TRUE(listed) << doc.dump();
        } else {
            // When no picture is answered, listed entries are tolerated only with size 0.
            for (const auto& p : doc["pics"]) EXPECT_EQ(p["size"], 0) << doc.dump();
        }

        // Agreement with TagLib's own reading where both look at the same tag.
        const auto row = rows.find(rel);
        if (row != rows.end() && row->second.at("taglib_status") == "ok") {
            const QString type = row->second.at("taglib_type");
            const QString title = row->second.at("taglib_title");
            const auto& fields = doc["fields"];
            // Compares titles only when the answer has one and the manifest cell lacks this
            // marker.
            if (fields.contains("title") && !title.contains("…[len=")) {
                const QString ours = QString::fromStdString(fields["title"]["v"].get<std::string>());
                const bool ascii = std::all_of(ours.begin(), ours.end(),
                                               [](QChar c) { return c.unicode() < 0x80; });
                // WAV titles are compared only when ours is pure ASCII; other types are compared
                // in full.
                if (type != "WAV" || ascii) {
                    // A Xiph title joins all values; ours is the first.
                    EXPECT_TRUE(title == ours || title.startsWith(ours + " ")) << title.toStdString();
                }
            }
            if (type == "MPEG" || type == "MP4" || type == "WAV") {
                EXPECT_EQ(doc["pics"].size(), row->second.at("taglib_pictures").toUInt());
            }
        }

        // A write on a copy either succeeds and reads back, or is refused cleanly.
        const QString copy = dir.filePath(QString("c%1-").arg(ok) + QFileInfo(path).fileName());
        ASSERT_TRUE(QFile::copy(path, copy));
        // QFile::copy carries permissions over, so a read-only corpus file would otherwise give a
        // copy that cannot be written.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const std::string answer =
            write(copy, {{"title", "Corpus ☃"}, {"track", "2"}, {"tracktotal", "9"}},
                  {1, fakePng(64), "image/png"}, {{"title", "raw"}});
        // A refusal with any of the known error codes is accepted and simply not counted as
        // written.
        const Json w = checkShape(answer, true);
        if (w.is_object() && w["ok"].get<bool>()) {
            ++written;
            const Json back = checkShape(readAnswer(copy));
            if (back.is_object() && back["ok"].get<bool>()) {
                EXPECT_EQ(back["fields"]["title"]["v"], "Corpus ☃") << back.dump();
                EXPECT_EQ(back["fields"]["track"]["v"], "2") << back.dump();
                // The whole cover must come back byte for byte, also where the file held another
                // picture before.
                EXPECT_EQ(picture(copy), fakePng(64));
            } else {
                ADD_FAILURE() << "written file no longer reads: " << back.dump();
            }
        }
    }
    // These floors keep the test from passing when nearly everything is refused. With 9 files, 9 /
    // 2 is 4, so at least 5 must be readable, and more than half of those must accept the write.
    EXPECT_GT(ok, static_cast<int>(files.size()) / 2);
    EXPECT_GT(written, ok / 2);
    EXPECT_LT(peakRssMiB() - rssBefore, 300) << "memory grew while reading the corpus";
}
