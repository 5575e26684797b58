// The own tag reader over 5,000 files against TagLib reading the same facts (tags, length,
// sample rate) of the same files.

#include "bench_harness.h"
#include "tags/tag_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <vector>

int main() {
    const QStringList sources = {"vbr-xing.mp3", "id3v23-ja.mp3", "cbr-noheader.mp3", "tone.flac",
                                 "tone.m4a",     "tone.ogg",      "tone.opus",        "tone.wav"};
    QTemporaryDir dir;
    std::vector<QString> files;
    for (int i = 0; i < 5000; ++i) {
        const QString& name = sources[i % sources.size()];
        const QString target = dir.filePath(QStringLiteral("%1-%2").arg(i).arg(name));
        if (!QFile::copy(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + name, target)) return 1;
        files.push_back(target);
    }

    long long sink = 0;
    const auto c = orlun::bench::compare(
        [&] {
            for (const QString& f : files) {
                const orlun::TagInfo t = orlun::readTags(f);
                sink += t.title.size() + t.durationMs + t.sampleRate;
            }
        },
        [&] {
            for (const QString& f : files) {
                TagLib::FileRef ref(QFile::encodeName(f).constData(), true, TagLib::AudioProperties::Average);
                if (ref.isNull()) continue;
                if (const TagLib::Tag* tag = ref.tag())
                    sink += tag->title().size() + tag->artist().size() + tag->album().size() + tag->track() + tag->year();
                if (const TagLib::AudioProperties* p = ref.audioProperties())
                    sink += p->lengthInMilliseconds() + p->sampleRate();
            }
        },
        5);
    std::printf("(checksum %lld)\n", sink);
    orlun::bench::report("tag reading of 5,000 files vs TagLib", c, 0.5);
    return 0;
}
