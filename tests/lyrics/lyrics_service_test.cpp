/*
 * Exercises LyricsService against a fake host, a fake tag reader and a hook for received files,
 * each answering from a hash keyed by song path. A load asks the host first, then the received
 * file, then the embedded tags, and takes the first source whose lyrics are not empty. Results are
 * cached by song id, so the tests use new ids or call forget() whenever they need a fresh lookup.
 * The fake host counts its calls, which shows whether an answer came from the cache, and its gate
 * can hold a lookup in flight.
 */
#include "lyrics/lyrics_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <memory>

#include <qcoro/qcorofuture.h>

#include "core/errors.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

// Expected as the source both for the file beside the song and for a received file.
const QString kFile = QStringLiteral(".lrc ファイル");
const QString kEmbedded = QStringLiteral("曲に埋め込まれた歌詞");

// The host side of "orlun/media": answers per song path, counts calls, and can hold every
// answer until the test opens the gate.
struct FakeHost {
    QHash<QString, QVariant> answers;  // path -> answer of readLyricsFile
    bool fail = false;                 // readLyricsFile fails with a platform error
    QVariant folders;                  // answer of lyricsFolders
    bool foldersFail = false;
    int readCalls = 0;
    QStringList methods;
    // While set, readLyricsFile waits for this future before it answers; without it the answer
    // comes at once.
    std::optional<QFuture<void>> gate;
};

// The parameters are taken by value because a coroutine outlives the call once it suspends;
// references to the caller's objects could dangle by then.
QCoro::Task<QVariant> answerMedia(std::shared_ptr<FakeHost> host, QString method, QVariant arg) {
    host->methods.append(method);
    if (method == QLatin1String("lyricsFolders")) {
        if (host->foldersFail) throw PlatformError("x");
        co_return host->folders;
    }
    if (method != QLatin1String("readLyricsFile")) throw NotImplementedError("orlun/media", method);
    // Counted before the gate, so a test can see that a lookup has begun while its answer is still
    // held back.
    ++host->readCalls;
    if (host->gate) {
        // Awaits a copy, so the wait does not depend on host->gate staying as it is.
        QFuture<void> g = *host->gate;
        co_await g;
    }
    if (host->fail) throw PlatformError("read", "cannot read");
    // An unknown path yields an invalid QVariant, which stands for a host that has no file.
    co_return host->answers.value(arg.toMap().value("path").toString());
}

QCoro::Task<std::optional<QString>> answerEmbedded(std::shared_ptr<QHash<QString, QString>> tags,
                                                   QString path) {
    if (!tags->contains(path)) co_return std::nullopt;
    co_return tags->value(path);
}

QVariant bytesAnswer(const QByteArray& bytes) { return QVariantMap{{"bytes", bytes}}; }

// Both values matter: the service caches by id, while the fakes look up by path.
Track song(qint64 id, const QString& path) {
    Track t;
    t.id = id;
    t.path = path;
    return t;
}

// The hub is declared before the service that holds a pointer to it, and members are destroyed in
// reverse order, so the service goes first.
struct LyricsServiceTest : ::testing::Test {
    ChannelHub hub;
    QObject owner;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<QHash<QString, QString>> tags = std::make_shared<QHash<QString, QString>>();
    QHash<QString, QString> received;  // song path -> received lyrics file
    QTemporaryDir dir;
    LyricsService service{&hub};

    LyricsServiceTest() {
        // The handler and the tag reader capture shared pointers by value, so the fakes stay alive
        // as long as a pending coroutine needs them.
        hub.setHostHandler("orlun/media", &owner,
                           [h = host](QString m, QVariant a) { return answerMedia(h, m, a); });
        service.setEmbeddedReader([t = tags](QString p) { return answerEmbedded(t, p); });
        // Captures this to read received; service is declared last and destroyed first, so the
        // hook does not outlive the hash.
        service.setReceivedLyricsHook([this](const QString& p) -> std::optional<QString> {
            if (!received.contains(p)) return std::nullopt;
            return received.value(p);
        });
    }

    // The QFile is closed by its destructor on return, which flushes the bytes before the service
    // opens the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::optional<Lyrics> load(const Track& t) { return test::waitFor(service.load(t)); }
};

TEST_F(LyricsServiceTest, LookupTakesTheFirstSourceWithNonEmptyLyrics) {
    const QString lrcBytes = "[00:01]beside";
    const QString receivedFile = writeFile("r.lrc", "[00:02]received");
    // Holds bytes but only metadata, so parsing gives no lyrics and the lookup has to go on.
    const QString blankFile = writeFile("blank.lrc", "[ti:only metadata]\n");
    const QString emptyFile = writeFile("empty.lrc", "");
    // 11 bytes of timed line plus 1,048,576 of filler, so it is just over the 1 MiB limit although
    // its start would parse.
    const QString bigFile = writeFile("big.lrc", "[00:03]big\n" + QByteArray(1 << 20, 'x'));

    struct Case {
        const char* name;
        QVariant hostAnswer;              // invalid: the host answers none
        std::optional<QString> received;  // path handed out by the hook
        std::optional<QString> embedded;  // tag text
        std::optional<QString> firstLine;
        QString source;
    };
    // The embedded text passes through the same parser, so "[00:04]tag" shows up as the line
    // "tag". An answer of the wrong type counts as no answer and does not end the lookup.
    const std::vector<Case> cases = {
        {"lrc beside the song wins", bytesAnswer(lrcBytes.toUtf8()), receivedFile, "tag", "beside",
         kFile},
        {"zero bytes beside the song go on", bytesAnswer({}), receivedFile, "tag", "received",
         kFile},
        {"a host answer of the wrong type goes on", QVariant("[00:01]x"), receivedFile, "tag",
         "received", kFile},
        {"bytes of the wrong type go on", QVariantMap{{"bytes", "[00:01]x"}}, receivedFile, "tag",
         "received", kFile},
        {"no file anywhere: the tags", {}, std::nullopt, "[00:04]tag", "tag", kEmbedded},
        {"a received path that is missing: the tags", {}, dir.filePath("none.lrc"), "plain tag",
         "plain tag", kEmbedded},
        {"blank lyrics files are passed over", bytesAnswer("\n \n"), blankFile, "tag", "tag",
         kEmbedded},
        {"an empty received file is passed over", {}, emptyFile, "tag", "tag", kEmbedded},
        {"a received file over 1 MiB is not read", {}, bigFile, "tag", "tag", kEmbedded},
        {"nothing at all", {}, std::nullopt, std::nullopt, std::nullopt, {}},
        {"blank tag lyrics are none", {}, std::nullopt, "  \n", std::nullopt, {}},
    };
    qint64 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new path and id for each case keep cached results and earlier answers out of it.
        const QString path = QStringLiteral("/m/song%1.mp3").arg(id);
        if (c.hostAnswer.isValid()) host->answers.insert(path, c.hostAnswer);
        if (c.received) received.insert(path, *c.received);
        if (c.embedded) tags->insert(path, *c.embedded);
        const auto got = load(song(id++, path));
        ASSERT_EQ(got.has_value(), c.firstLine.has_value());
        if (!got) continue;
        EXPECT_EQ(got->lines.first().text, *c.firstLine);
        EXPECT_EQ(got->source, c.source);
    }
}

TEST_F(LyricsServiceTest, HostFailureOrMissingHandlerMovesOnToTheNextSource) {
    tags->insert("/m/a.mp3", "from tags");
    host->fail = true;
    EXPECT_EQ(load(song(1, "/m/a.mp3"))->lines.first().text, "from tags");

    // Song 2 has not been loaded yet, so this lookup really meets the missing handler and not the
    // cache.
    hub.removeHostHandler("orlun/media");
    tags->insert("/m/b.mp3", "also tags");
    EXPECT_EQ(load(song(2, "/m/b.mp3"))->lines.first().text, "also tags");

    // A null hub is allowed; the lookup then falls to the tag reader.
    LyricsService noHub(nullptr);
    noHub.setEmbeddedReader([t = tags](QString p) { return answerEmbedded(t, p); });
    EXPECT_EQ(test::waitFor(noHub.load(song(2, "/m/b.mp3")))->lines.first().text, "also tags");
}

TEST_F(LyricsServiceTest, ResultsAndNoneAreCachedUntilForgotten) {
    host->answers.insert("/m/a.mp3", bytesAnswer("[00:01]one"));
    EXPECT_FALSE(service.has(1));
    EXPECT_EQ(load(song(1, "/m/a.mp3"))->lines.first().text, "one");
    EXPECT_FALSE(load(song(2, "/m/none.mp3")).has_value());
    EXPECT_TRUE(service.has(1));
    EXPECT_TRUE(service.has(2));  // "no lyrics" is remembered too
    // One host call for each song, the one without lyrics included.
    EXPECT_EQ(host->readCalls, 2);

    // The host now has new answers for both songs, yet neither shows until its id is forgotten.
    host->answers.insert("/m/a.mp3", bytesAnswer("[00:01]two"));
    host->answers.insert("/m/none.mp3", bytesAnswer("[00:01]late"));
    EXPECT_EQ(load(song(1, "/m/a.mp3"))->lines.first().text, "one");
    EXPECT_FALSE(load(song(2, "/m/none.mp3")).has_value());
    EXPECT_EQ(host->readCalls, 2);

    int notified = 0;
    QObject::connect(&service, &Observable::changed, [&] { ++notified; });
    service.forget(1);
    // Checked without running an event loop, so forget() must emit changed before it returns.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(service.has(1));
    EXPECT_EQ(load(song(1, "/m/a.mp3"))->lines.first().text, "two");
    // The count rises by one: only song 1 was forgotten and looked up again.
    EXPECT_EQ(host->readCalls, 3);
}

TEST_F(LyricsServiceTest, ConcurrentLoadsShareOneLookupAndForgetStartsAFreshOne) {
    host->answers.insert("/m/a.mp3", bytesAnswer("[00:01]first"));
    // Keeps host answers pending until finish() is called on the promise, so the loads below
    // overlap for certain.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    host->gate = gate->future();

    auto t1 = service.load(song(1, "/m/a.mp3"));
    auto t2 = service.load(song(1, "/m/a.mp3"));
    // Read without waiting on either task: load() runs up to the gate at once, and the second call
    // joins the lookup of the first.
    EXPECT_EQ(host->readCalls, 1);

    // Forgotten while in flight: the next load looks up afresh.
    service.forget(1);
    auto t3 = service.load(song(1, "/m/a.mp3"));
    // The forgotten lookup is still running, but it is no longer shared, so the host is asked a
    // second time.
    EXPECT_EQ(host->readCalls, 2);

    // Both held lookups wait on the same future, so this one call releases them together.
    gate->finish();
    const auto r1 = test::waitFor(std::move(t1));
    const auto r2 = test::waitFor(std::move(t2));
    const auto r3 = test::waitFor(std::move(t3));
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_EQ(r1->lines.first().text, "first");
    EXPECT_EQ(*r1, *r2);
    EXPECT_EQ(*r1, *r3);
    EXPECT_TRUE(service.has(1));
    EXPECT_EQ(host->readCalls, 2);
}

TEST_F(LyricsServiceTest, CacheKeepsTheNewest64AndAHitDoesNotRenew) {
    // None of these songs has lyrics, so this also shows that "none" results take up places in the
    // cache.
    for (qint64 id = 1; id <= 64; ++id) load(song(id, QStringLiteral("/m/%1.mp3").arg(id)));
    EXPECT_TRUE(service.has(1));
    load(song(1, "/m/1.mp3"));  // a hit: id 1 stays the oldest
    // The 65th entry pushes out id 1 in spite of the hit just before: entries leave in the order
    // they were stored, not by last use.
    load(song(65, "/m/65.mp3"));
    EXPECT_FALSE(service.has(1));
    EXPECT_TRUE(service.has(2));
    EXPECT_TRUE(service.has(65));
    load(song(66, "/m/66.mp3"));
    EXPECT_FALSE(service.has(2));
    EXPECT_TRUE(service.has(3));
}

TEST_F(LyricsServiceTest, FolderCountFromTheHostOrZero) {
    struct Case {
        const char* name;
        QVariant answer;
        bool fail;
        int count;
    };
    // The order matters: the first row leaves a count of 3, which the second must bring back to 0.
    // In the last row the host holds 5 but fails, so 0 is expected.
    const std::vector<Case> cases = {
        {"a number", 3, false, 3},
        {"none", QVariant(), false, 0},
        {"not a number", QVariant("3"), false, 0},
        {"a failure", 5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->folders = c.answer;
        host->foldersFail = c.fail;
        int notified = 0;
        // As the connection's context, it ends the connection with each pass; otherwise the lambda
        // would go on writing to a notified that no longer exists.
        QObject ctx;
        QObject::connect(&service, &Observable::changed, &ctx, [&] { ++notified; });
        test::waitFor(service.refreshFolders());
        EXPECT_EQ(service.lyricsFolderCount(), c.count);
        // One signal per refresh, even when the count stays the same, as from "none" to "not a
        // number".
        EXPECT_EQ(notified, 1);
    }
}

}  // namespace
}  // namespace orlun
