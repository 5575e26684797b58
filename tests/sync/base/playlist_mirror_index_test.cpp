// The playlist mirror's song index: what it maps, when the cache builds it again, and the
// build in slices that takes over only once it is whole.

#include "sync/base/playlist_mirror_index.h"
#include "sync/store/sync_harness.h"
#include "base_fixture.h"

#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

// Sources a test sets by hand; prepareSources rests one turn of the loop and, at its
// `changeAt`th call, runs `change` (a change that comes while the cache works).
struct HandInputs : MirrorIndexCache::Inputs {
    MirrorIndex::Sources now;
    bool ready = true;
    int prepared = 0;
    int changeAt = 0;
    std::function<void()> change;

    MirrorIndex::Sources sources() override { return now; }
    bool sourcesReady() override { return ready; }
    QCoro::Task<> prepareSources() override {
        ++prepared;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (prepared == changeAt && change) std::exchange(change, nullptr)();
        ready = true;
    }
    quint64 epoch() override { return now.epoch; }
};

TEST(MirrorIndex, MapsPathsCaseInsensitivelyReceivedCopiesFirstAndTheFirstLibraryPathOfEachSong) {
    SyncHarness h;
    SyncStore& store = *h.add("me", 0, "base");
    const QString one = store.songs().addTrack(trackInfo("a1:1", "f1:1"));
    const QString two = store.songs().addTrack(trackInfo("a1:2", "f1:2"));
    const QString three = store.songs().addTrack(trackInfo("a1:3", "f1:3"));
    const QString four = store.songs().addTrack(trackInfo("a1:4", "f1:4"));
    const QString five = store.songs().addTrack(trackInfo("a1:5", "f1:5"));
    MirrorIndex::Sources sources;
    sources.store = &store;
    sources.paths = {{"/Music/One.mp3", one}, {"/Music/Two.mp3", two}};
    // A received copy under the key of an own file wins over it; of two received copies under
    // one key, the one with the greater id.
    const QString low = std::min(four, five), high = std::max(four, five);
    sources.received = {{"/music/two.MP3", three}, {"/Recv/X.mp3", low}, {"/recv/x.mp3", high}};
    sources.library = {"/Music/one.mp3", "/Music/ONE.mp3", "/Music/Two.mp3", "/Recv/X.mp3"};
    const MirrorIndex index = MirrorIndex::build(sources);

    const struct {
        const char* path;
        std::optional<QString> id;
    } paths[] = {
        {"/MUSIC/one.mp3", one}, {"/Music/Two.mp3", three}, {"/recv/X.MP3", high}, {"/Music/Three.mp3", std::nullopt}};
    for (const auto& c : paths) EXPECT_EQ(index.trackIdOf(c.path), c.id) << c.path;
    EXPECT_EQ(index.pathOf(one), QStringLiteral("/Music/one.mp3"));
    EXPECT_EQ(index.pathOf(three), QStringLiteral("/Music/Two.mp3"));
    EXPECT_EQ(index.pathOf(high), QStringLiteral("/Recv/X.mp3"));
    EXPECT_EQ(index.pathOf(low), std::nullopt);

    // Built a few entries at a time, the index is the same.
    MirrorIndexBuilder builder(sources);
    int steps = 0;
    while (builder.step(1)) ++steps;
    EXPECT_GT(steps, 10);
    const MirrorIndex stepped = builder.take();
    for (const auto& c : paths) EXPECT_EQ(stepped.trackIdOf(c.path), c.id) << c.path;
    EXPECT_EQ(stepped.pathOf(one), QStringLiteral("/Music/one.mp3"));
}

// The cache builds again exactly when a source changed; a reload of the same songs (a new
// list with equal paths) keeps the index.
TEST(MirrorIndexCache, BuildsAgainOnlyWhenASourceChanged) {
    SyncHarness h;
    SyncStore& store = *h.add("me", 0, "base");
    const QString id = store.songs().addTrack(trackInfo("a1:1", "f1:1"));
    const struct {
        const char* change;
        std::function<void(MirrorIndex::Sources&)> apply;
        bool builds;
    } cases[] = {
        {"nothing", [](MirrorIndex::Sources&) {}, false},
        {"the same library paths in a new list", [](MirrorIndex::Sources& s) { s.library = QStringList(s.library); s.library.detach(); }, false},
        {"the same own files in a new map", [](MirrorIndex::Sources& s) { s.paths.detach(); }, false},
        {"an own file indexed", [&](MirrorIndex::Sources& s) { s.paths.insert("/Music/New.mp3", id); }, true},
        {"an own file's id", [&](MirrorIndex::Sources& s) { s.paths["/Music/A.mp3"] = "other"; }, true},
        {"a received copy", [&](MirrorIndex::Sources& s) { s.received.insert("/Recv/A.mp3", id); }, true},
        {"a library path", [](MirrorIndex::Sources& s) { s.library.append("/Music/B.mp3"); }, true},
        {"the library's order", [](MirrorIndex::Sources& s) { s.library = {"/Music/B.mp3", "/Music/A.mp3"}; }, true},
        {"a merge of songs", [](MirrorIndex::Sources& s) { ++s.mergeGeneration; }, true},
        {"another sync run", [](MirrorIndex::Sources& s) { ++s.epoch; }, true},
        {"sync stopped", [](MirrorIndex::Sources& s) { s.store = nullptr; }, true},
    };
    for (const auto& c : cases) {
        HandInputs inputs;
        inputs.now.store = &store;
        inputs.now.paths = {{"/Music/A.mp3", id}};
        inputs.now.library = {"/Music/A.mp3", "/Music/B.mp3"};
        MirrorIndexCache cache(inputs);
        ASSERT_TRUE(cache.current({}).has_value());
        ASSERT_EQ(cache.builds(), 1);
        c.apply(inputs.now);
        const std::optional<MirrorIndex> index = cache.current({});
        ASSERT_TRUE(index.has_value()) << c.change;  // small: built at once
        EXPECT_EQ(cache.builds(), c.builds ? 2 : 1) << c.change;
        EXPECT_EQ(cache.now().trackIdOf("/Music/A.mp3").has_value(), inputs.now.store && inputs.now.paths.contains("/Music/A.mp3")) << c.change;
        EXPECT_EQ(cache.builds(), c.builds ? 2 : 1) << c.change;  // now() took the current one
    }
}

// A large index is built in slices: until it is whole, the cache answers none and holds the
// old one; a source that changes meanwhile is built again before anything takes over, and
// every waiter is called once.
TEST(MirrorIndexCache, ASplitBuildTakesOverOnlyWhenWholeAndCurrent) {
    SyncHarness h;
    SyncStore& store = *h.add("me", 0, "base");
    const QString a = store.songs().addTrack(trackInfo("a1:1", "f1:1"));
    const QString b = store.songs().addTrack(trackInfo("a1:2", "f1:2"));
    HandInputs inputs;
    inputs.now.store = &store;
    for (int i = 0; i < 50; ++i) inputs.now.paths.insert(QStringLiteral("/Music/%1.mp3").arg(i), a);
    MirrorIndexCache cache(inputs, /*sliceFrom=*/10);

    int wholeCalls = 0;
    EXPECT_FALSE(cache.current([&] { ++wholeCalls; }).has_value());
    EXPECT_TRUE(cache.rebuilding());
    EXPECT_FALSE(cache.held().trackIdOf("/Music/1.mp3"));  // nothing whole yet
    // Asked again while it runs: no second build, one more waiter.
    EXPECT_FALSE(cache.current([&] { ++wholeCalls; }).has_value());
    ASSERT_TRUE(test::spinUntil([&] { return !cache.rebuilding(); }));
    EXPECT_EQ(wholeCalls, 2);
    EXPECT_EQ(cache.builds(), 1);
    EXPECT_EQ(cache.held().trackIdOf("/Music/1.mp3"), a);
    ASSERT_TRUE(cache.current({}).has_value());

    // A file indexed again while the new index is built (the cache reads the sources before
    // and after the build): the first result is dropped.
    inputs.now.paths.insert("/Music/1.mp3", b);
    inputs.changeAt = inputs.prepared + 2;
    inputs.change = [&] { inputs.now.paths.insert("/Music/2.mp3", b); };
    EXPECT_FALSE(cache.current([&] { ++wholeCalls; }).has_value());
    EXPECT_EQ(cache.held().trackIdOf("/Music/1.mp3"), a);  // the old one, whole, meanwhile
    ASSERT_TRUE(test::spinUntil([&] { return !cache.rebuilding(); }));
    EXPECT_EQ(wholeCalls, 3);
    EXPECT_EQ(cache.held().trackIdOf("/Music/1.mp3"), b);
    EXPECT_EQ(cache.held().trackIdOf("/Music/2.mp3"), b);
    ASSERT_TRUE(cache.current({}).has_value());

    // Sources that are slow to read right now are prepared first, even for a small library.
    inputs.now.paths = {{"/Music/1.mp3", a}};
    inputs.ready = false;
    EXPECT_FALSE(cache.current({}).has_value());
    ASSERT_TRUE(test::spinUntil([&] { return !cache.rebuilding(); }));
    EXPECT_EQ(cache.held().trackIdOf("/Music/2.mp3"), std::nullopt);
}

}  // namespace
}  // namespace orlun
