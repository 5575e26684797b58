#pragma once
// The shared corpus of real-world tag files (ORLUN_CORPUS_DIR/tags) and its manifest of what
// TagLib and ffprobe read from each. Tests skip when the folder is absent.

#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace orlun::testbytes {

inline QString corpusTagsDir() { return QStringLiteral(ORLUN_CORPUS_DIR "/tags"); }

struct CorpusEntry {
    QString file;  // relative to corpusTagsDir()
    std::map<QString, QString> fields;

    QString operator[](const QString& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? QString() : it->second;
    }
    QString path() const { return corpusTagsDir() + u'/' + file; }
};

// "\t", "\n", "\r", "\\" and "\uXXXX" stand for the characters they name.
inline QString unescapeManifest(const QString& cell) {
    QString out;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        if (cell[i] != u'\\' || i + 1 >= cell.size()) {
            out += cell[i];
            continue;
        }
        const QChar c = cell[++i];
        if (c == u't') out += u'\t';
        else if (c == u'n') out += u'\n';
        else if (c == u'r') out += u'\r';
        else if (c == u'u' && i + 4 < cell.size()) {
            out += QChar(char16_t(cell.mid(i + 1, 4).toUInt(nullptr, 16)));
            i += 4;
        } else out += c;
    }
    return out;
}

// Empty when the corpus is absent.
inline std::vector<CorpusEntry> loadCorpus() {
    QFile f(corpusTagsDir() + QStringLiteral("/MANIFEST.tsv"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    const QStringList header = lines.first().split(u'\t');
    std::vector<CorpusEntry> out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        CorpusEntry e;
        for (qsizetype k = 0; k < header.size() && k < cells.size(); ++k)
            e.fields[header[k]] = unescapeManifest(cells[k]);
        e.file = e["file"];
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace orlun::testbytes
