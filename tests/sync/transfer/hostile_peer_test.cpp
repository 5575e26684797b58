// Uploads from a paired peer that tries to harm this device, against a real node on
// loopback TLS: refusals while the body still streams in, declared sizes that are not the
// song's, a full disk, links and work folders inside the receive folder, and partial files
// that a notice or a clean-up must leave alone while they are written.

#include "file_transfer_fixture.h"

#include <QDirIterator>
#include <QStorageInfo>

namespace orlun::test {
namespace {

struct HostilePeer : FileTransferFixture {
    // A song of the phone with extra fields (a relative path, another recorded size).
    TrackHashes songWith(const QString& id, const QByteArray& bytes, const Json& extra) {
        TrackHashes h = song(id, bytes);
        Json fields{{"audioHash", toStd(h.audioHash)}, {"fileHash", toStd(h.fileHash)}, {"deleted", false},
                    {"title", toStd(id)}, {"artist", "Artist"}, {"format", "mp3"}, {"size", h.size}};
        fields.update(extra);
        send(QStringLiteral("track"), id, fields);
        return h;
    }
    QStringList partials() const { return QDir(partialDir).entryList(QDir::Files | QDir::System | QDir::Hidden); }
};

TEST_F(HostilePeer, RefusedUploadsSurviveABodyThatFollowsTheHeaders) {
    const QByteArray bytes = mp3("upload");
    const TrackHashes h = song(QStringLiteral("s1"), bytes);
    const QByteArray path = filesPath(QStringLiteral("s1"), h.fileHash);
    struct Case {
        const char* what;
        QByteArray head;
        int status;
        Json reply;
    };
    const Case cases[] = {
        {"no declared size", put(path, 0, std::nullopt, 64), 409, {{"reason", "role_not_allowed"}}},
        {"an unknown song", put(filesPath(QStringLiteral("nope"), QStringLiteral("f1:x")), 0, 64, 64), 409,
         {{"reason", "role_not_allowed"}}},
        {"an offset with nothing received", put(path, 5, h.size, 64), 416,
         {{"reason", "bad_request"}, {"received", 0}}},
        {"a size that is not the song's", put(path, 0, 1'000'000'000'000'000, 64), 409,
         {{"reason", "role_not_allowed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawReply r = streamed(c.head, QByteArray(64, 'x'));
        EXPECT_EQ(r.status, c.status) << r.raw.toStdString();
        EXPECT_EQ(r.json(), c.reply);
    }
    EXPECT_TRUE(partials().isEmpty());
    // The node still serves, and a streamed upload of the song itself is taken.
    const RawReply ok = streamed(put(path, 0, h.size, h.size), bytes);
    ASSERT_EQ(ok.status, 200) << ok.raw.toStdString();
    EXPECT_EQ(ok.json()["done"], true);
}

TEST_F(HostilePeer, AFullDiskKeepsNothingAndAnswersNoSpace) {
    // A song recorded bigger than the volume's free space is refused before a byte is written.
    const qint64 huge = 1'000'000'000'000'000;
    ASSERT_LT(QStorageInfo(tmp.path()).bytesAvailable(), huge);
    send(QStringLiteral("track"), QStringLiteral("big"),
         Json{{"audioHash", "a1:big"}, {"fileHash", "f1:big"}, {"deleted", false}, {"title", "big"},
              {"format", "mp3"}, {"size", huge}});
    Client c(port, &other);
    c.send(put(filesPath(QStringLiteral("big"), QStringLiteral("f1:big")), 0, huge, 1024) + "\r\n" +
           QByteArray(1024, 'x'));
    const RawReply r = c.reply();
    EXPECT_EQ(r.status, 507) << r.raw.toStdString();
    EXPECT_EQ(r.json(), (Json{{"reason", "no_space"}}));
    EXPECT_EQ(r.header("x-orlun-reason"), "no_space");
    EXPECT_TRUE(spinUntil([&] { return c.closed; }));
    EXPECT_TRUE(partials().isEmpty());

    // A write that fails for lack of space (the partial file is a full device) loses the partial.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    const QByteArray bytes = mp3("full");
    const TrackHashes h = song(QStringLiteral("s2"), bytes);
    const QString partial = lib->partialPath(QStringLiteral("s2"), h.fileHash);
    QDir().mkpath(partialDir);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), partial));
    const RawReply full = raw(put(filesPath(QStringLiteral("s2"), h.fileHash), 0, h.size, h.size), bytes);
    EXPECT_EQ(full.status, 507) << full.raw.toStdString();
    EXPECT_EQ(full.json(), (Json{{"reason", "no_space"}}));
    EXPECT_FALSE(QFileInfo(partial).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(partial));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, TransferEventKind::failed);
    EXPECT_EQ(events.back().reason, QStringLiteral("no_space"));
}

TEST_F(HostilePeer, ReceivedSongsStayInsideTheReceiveFolderAndOutOfItsWorkFolders) {
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(receive);
    ASSERT_TRUE(QFile::link(outside, receive + QStringLiteral("/Linked")));
    struct Case {
        const char* what;
        const char* relPath;
    };
    const Case cases[] = {
        {"through a link to a folder outside", "Linked/Song.mp3"},
        {"through a link below a new folder", "Linked/Deeper/Song.mp3"},
        {"into the partial folder", ".partial/Song.mp3"},
        {"into the lyrics folder", ".lyrics/mine/Song.mp3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("r%1").arg(++n);
        const QByteArray bytes = mp3(id.toUtf8(), n);
        const TrackHashes h = songWith(id, bytes, Json{{"relPath", c.relPath}});
        const RawReply r = raw(put(filesPath(id, h.fileHash), 0, h.size, h.size), bytes);
        EXPECT_EQ(r.status, 500) << r.raw.toStdString();
        EXPECT_EQ(r.json(), (Json{{"reason", "write"}}));
        EXPECT_FALSE(lib->record(id));
    }
    QDirIterator it(outside, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    EXPECT_FALSE(QFileInfo::exists(partialDir + QStringLiteral("/Song.mp3")));
    EXPECT_FALSE(QFileInfo::exists(receive + QStringLiteral("/.lyrics/mine/Song.mp3")));

    // A link that stays inside the receive folder is followed as usual.
    QDir().mkpath(receive + QStringLiteral("/Real"));
    ASSERT_TRUE(QFile::link(receive + QStringLiteral("/Real"), receive + QStringLiteral("/Inside")));
    const QByteArray bytes = mp3("inside");
    const TrackHashes h = songWith(QStringLiteral("ok"), bytes, Json{{"relPath", "Inside/Song.mp3"}});
    const RawReply r = raw(put(filesPath(QStringLiteral("ok"), h.fileHash), 0, h.size, h.size), bytes);
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    EXPECT_EQ(orlun::testing::readAll(receive + QStringLiteral("/Real/Song.mp3")), bytes);
}

TEST_F(HostilePeer, APartialBeingWrittenOutlivesCancelNoticesAndCleanUps) {
    // The receive folder is written with ".." and "//": every form of a partial's path is the same.
    orlun::test::waitFor(xfer->close());
    xfer.reset();
    receive = tmp.filePath(QStringLiteral("x/..//Orlun"));
    partialDir = receive + QStringLiteral("//.partial");
    lib = std::make_unique<FileLibrary>(*ts.store, partialDir, receive, &clock);
    xfer = std::make_unique<FileTransfer>(*node, *lib);
    QObject::connect(xfer.get(), &FileTransfer::events, [this](const TransferEvent& e) { events.push_back(e); });

    const QByteArray bytes = mp3("slow") + QByteArray(400'000, '\0');
    const TrackHashes h = song(QStringLiteral("s5"), bytes);
    const QString partial = lib->partialPath(QStringLiteral("s5"), h.fileHash);
    Client c(port, &other);
    c.send(put(filesPath(QStringLiteral("s5"), h.fileHash), 0, h.size, h.size) + "\r\n" + bytes.left(100'000));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(partial).size() >= 100'000; }));

    // The peer's cancel notice for that very file, and the clean-up of an unwanted song.
    const RawReply notice = call("POST", "/orlun/v1/transfer/stopped",
                                 Json{{"reason", "cancelled"}, {"tracks", Json::array({{{"t", "s5"}, {"d", "down"}}})}});
    EXPECT_EQ(notice.status, 200);
    EXPECT_TRUE(lib->cleanPartials({}, xfer->partialsInUse).empty());
    EXPECT_TRUE(QFileInfo::exists(partial));

    c.send(bytes.mid(100'000));
    const RawReply r = c.reply();
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    EXPECT_EQ(r.json()["done"], true);
    const auto rec = lib->present(QStringLiteral("s5"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(orlun::testing::readAll(rec->path), bytes);
    EXPECT_TRUE(xfer->partialsInUse.empty());
}

}  // namespace
}  // namespace orlun::test
