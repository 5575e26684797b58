#pragma once
// Test fixture of the file library: a temporary receive folder, an in-memory store whose
// device is "me", remote changes from a trusted base "b2" and a phone "peer", and small
// MP3 files whose audio is shared while their tags differ.

#include "../store/sync_harness.h"
#include "fingerprint/audio_fingerprint.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orlun::testing {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The fixture MP3's audio frames, without any tag.
inline QByteArray mp3Audio(int variant = 0) {
    QByteArray audio = readAll(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/cbr-noheader.mp3"));
    if (variant != 0) audio.truncate(audio.size() - 417 * variant);  // fewer frames: other audio
    return audio;
}

// An ID3v2.3 tag holding one TIT2 frame with a Latin-1 title.
inline QByteArray id3Title(const QByteArray& title) {
    QByteArray frame = "TIT2";
    const int len = int(title.size()) + 1;
    frame += char(len >> 24);
    frame += char(len >> 16);
    frame += char(len >> 8);
    frame += char(len);
    frame += QByteArray(2, '\0');
    frame += '\0';
    frame += title;
    QByteArray tag = "ID3";
    tag += char(3);
    tag += char(0);
    tag += char(0);
    const int size = int(frame.size());
    tag += char((size >> 21) & 0x7f);
    tag += char((size >> 14) & 0x7f);
    tag += char((size >> 7) & 0x7f);
    tag += char(size & 0x7f);
    return tag + frame;
}

inline QByteArray mp3(const QByteArray& title, int variant = 0) {
    return id3Title(title) + mp3Audio(variant);
}

struct TransferFixture : ::testing::Test {
    QTemporaryDir tmp;
    ManualClock clock{SyncHarness::kStart};
    std::unique_ptr<SyncStore> store;
    std::unique_ptr<FileLibrary> lib;
    QString receive;
    QString partial;
    std::map<QString, qint64> seqs;
    qint64 wall = SyncHarness::kStart - 100'000;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        receive = tmp.filePath(QStringLiteral("Orlun"));
        partial = receive + QStringLiteral("/.partial");
        QDir().mkpath(partial);
        store = SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock,
                                seededSource(7));
        send(QStringLiteral("b2"), QStringLiteral("device"), QStringLiteral("b2"),
             Json{{"role", "base"}});
        store->log().setTrustedBase(QStringLiteral("b2"), true);
        reopen();
    }

    void reopen() { lib = std::make_unique<FileLibrary>(*store, partial, receive, &clock); }

    void beBase() { store->devices().declareRole(QStringLiteral("base")); }
    void beMobile() { store->devices().declareRole(QStringLiteral("mobile")); }

    ApplyResult send(const QString& origin, const QString& kind, const QString& id, Json data) {
        Change c;
        c.origin = origin;
        c.seq = ++seqs[origin];
        c.hlc = Hlc(++wall, 0, origin);
        c.kind = kind;
        c.id = id;
        c.data = std::move(data);
        return store->log().applyRemote({c});
    }

    // A live song created by the phone "peer" (same audio hashes merge into the smallest id).
    void song(const QString& id, Json fields = Json::object(), const char* audio = nullptr) {
        Json f = Json{{"audioHash", audio ? audio : toStd(QStringLiteral("a1:") + id)},
                      {"deleted", false}};
        f.update(fields);
        send(QStringLiteral("peer"), QStringLiteral("track"), id, f);
    }

    QString path(const QString& rel) const { return tmp.filePath(rel); }

    // A file with bytes; answers its path.
    QString file(const QString& rel, const QByteArray& bytes) {
        const QString p = path(rel);
        writeBytes(p, bytes);
        return p;
    }

    LocalFileRecord recordOf(const QString& p, bool owned) {
        const TrackHashes h = hashTrackFileSync(p);
        return LocalFileRecord{p, h.fileHash, h.size, owned};
    }

    void save(const QString& key, const LocalFileRecord& rec) { lib->_save(key, rec); }
};

}  // namespace orlun::testing
