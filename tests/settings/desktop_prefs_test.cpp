// Desktop preferences: "win." keys, path sets, and the host's start-at-login and automatic
// update settings over the channel hub.

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "core/channel_hub.h"
#include "core/errors.h"
#include "core/pref_store.h"
#include "settings/desktop_prefs.h"

namespace orlun {
namespace {

// Counts emissions of Observable::changed while the counter lives. The lambda holds a pointer to
// the counter, so the counter has to stay at one address for its whole life.
struct ChangeCounter {
    explicit ChangeCounter(Observable& s)
        : connection(QObject::connect(&s, &Observable::changed, [this] { ++count; })) {}
    // The connection has no receiver object that would end it, so it is cut by hand. Without this,
    // a preferences object that outlives its counter would add to the count of a dead one at its
    // next change.
    ~ChangeCounter() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    int count = 0;
};

// How the fake host answers one method.
enum class Answer { value, none, platformError, notImplemented };

// A host side for "orlun/win" and "orlun/update" with switchable answers; records the calls.
class FakeHost : public QObject {
public:
    // Gives both channels the same handler body. Each lambda keeps its own copy of the channel
    // name, because handle() serves both and needs the name for the call record and for
    // NotImplementedError.
    explicit FakeHost(ChannelHub& hub) {
        for (const char* channel : {"orlun/win", "orlun/update"}) {
            const QString ch = QString::fromLatin1(channel);
            hub.setHostHandler(ch, this, [this, ch](QString method, QVariant arg) {
                // The lambda is a plain function that hands on the task. The values move into
                // handle()'s own parameters, which live in the coroutine frame and so last across
                // a wait at the gate.
                return handle(ch, std::move(method), std::move(arg));
            });
        }
    }

    // The order inside matters: record the call, wait at the gate, pick the scripted answer, then
    // touch the state. A scripted failure or empty answer therefore leaves login, autoCheck and
    // feed as they were.
    QCoro::Task<QVariant> handle(QString channel, QString method, QVariant arg) {
        // Recorded before the gate, so a call still waiting is already in the list. A map with
        // "on" true gives "orlun/win setStartAtLogin 1"; a call without an argument has just
        // channel and method. A map without "on" is recorded as 0.
        calls.append(
            channel + QLatin1Char(' ') + method +
            (arg.isValid()
                 ? QLatin1Char(' ') + QString::number(arg.toMap()[QStringLiteral("on")].toBool())
                 : QString()));
        // Once the gate's future has finished, later calls pass straight through, so the gate need
        // not be reset.
        if (gate) co_await *gate;
        // Looked up after the wait, by method name alone without the channel. A method missing
        // from the table gets its normal value.
        const Answer how = answers.value(method, Answer::value);
        if (how == Answer::platformError)
            throw PlatformError(QStringLiteral("login"), QStringLiteral("refused"));
        if (how == Answer::notImplemented) throw NotImplementedError(channel, method);
        if (how == Answer::none) co_return QVariant();
        if (method == QLatin1String("getStartAtLogin")) co_return login;
        // Setters store the new value and run on to the closing co_return true, while getters
        // return before it. An unlisted method such as checkNow ends there too.
        if (method == QLatin1String("setStartAtLogin"))
            login = arg.toMap()[QStringLiteral("on")].toBool();
        if (method == QLatin1String("getAuto")) co_return autoCheck;
        if (method == QLatin1String("setAuto"))
            autoCheck = arg.toMap()[QStringLiteral("on")].toBool();
        if (method == QLatin1String("getFeed")) co_return feed;
        if (method == QLatin1String("setFeed")) feed = arg.toMap()[QStringLiteral("url")].toString();
        co_return true;
    }

    bool login = false;
    bool autoCheck = true;
    QString feed;
    // Scripted answers by method name; an entry stays in force for later calls until it is
    // changed.
    QHash<QString, Answer> answers;
    // Calls in order of arrival, including those made by load(), so tests clear the list before
    // they check what a setter sends.
    QStringList calls;
    // When set, every call made from then on waits for this future before it answers.
    std::optional<QFuture<void>> gate;
};

class DesktopPrefsTest : public ::testing::Test {
protected:
    // Runs load() to its end against the fixture's store. Calling it again in the same test acts
    // as a restart: the new object sees just what the earlier one wrote. A null hub stands for an
    // application without a host side.
    std::unique_ptr<DesktopPrefs> loaded(ChannelHub* withHub) {
        auto p = std::make_unique<DesktopPrefs>(withHub);
        QCoro::waitFor(p->load(store));
        return p;
    }
    MemoryPrefStore store;
    ChannelHub hub;
};

TEST_F(DesktopPrefsTest, FirstStartWithEmptyStoreAndNoHost) {
    DesktopPrefs p(&hub);  // no handlers registered
    // Connected before load(), so the count of one covers the whole load, host queries included.
    ChangeCounter changes(p);
    QCoro::waitFor(p.load(store));
    EXPECT_EQ(changes.count, 1);  // load notifies once, at its end
    EXPECT_TRUE(p.closeToTray());
    EXPECT_TRUE(p.watchFolders());
    EXPECT_FALSE(p.autoExportM3u());
    EXPECT_FALSE(p.mirrorPeerBases());
    EXPECT_FALSE(p.welcomeDone());
    EXPECT_FALSE(p.trayNoticeShown());
    EXPECT_EQ(p.dropFolder(), QString());
    EXPECT_EQ(p.receiveDir(), QString());
    EXPECT_FALSE(p.syncPaused());
    // No stored height is reported as none and not as zero, so callers can tell that nothing was
    // chosen.
    EXPECT_EQ(p.bandHeight(), std::nullopt);
    EXPECT_FALSE(p.showMissing());
    EXPECT_TRUE(p.hidden().isEmpty());
    EXPECT_TRUE(p.excludedDirs().isEmpty());
    EXPECT_FALSE(p.startAtLogin());
    // Unlike startAtLogin, this setting has a third state: none means that no host answered, which
    // is different from false.
    EXPECT_EQ(p.autoUpdate(), std::nullopt);
    EXPECT_EQ(store.writes(), 0);  // loading writes nothing
}

// Every value stored here differs from the one seen in the first-start test, so a key that load()
// failed to read would show up as its default.
TEST_F(DesktopPrefsTest, LoadReadsEveryKeyAndTakesStoredSetsAsTheyAre) {
    store.setBool(QStringLiteral("win.closeToTray"), false);
    store.setBool(QStringLiteral("win.watchFolders"), false);
    store.setBool(QStringLiteral("win.autoExportM3u"), true);
    store.setBool(QStringLiteral("win.mirrorPeerBases"), true);
    store.setBool(QStringLiteral("win.welcomeDone"), true);
    store.setBool(QStringLiteral("win.trayNoticeShown"), true);
    store.setString(QStringLiteral("win.dropFolder"), QStringLiteral("skip"));
    store.setString(QStringLiteral("win.receiveDir"), QStringLiteral("/home/u/Music/Orlun"));
    store.setBool(QStringLiteral("win.syncPaused"), true);
    store.setInt(QStringLiteral("win.bandHeight"), 120);  // a whole number reads as a height too
    store.setBool(QStringLiteral("win.showMissing"), true);
    // Four entries become three: the second "/m/B.mp3" is dropped and the first keeps its place.
    // The rest stay in stored order, with neither sorting nor any change of case or separators.
    store.setStringList(QStringLiteral("win.hidden"),
                        {"/m/B.mp3", "C:\\Old\\a.mp3", "/m/B.mp3", "/m/a.mp3"});
    store.setStringList(QStringLiteral("win.excludedDirs"), {"/m/x"});

    const auto p = loaded(&hub);
    EXPECT_FALSE(p->closeToTray());
    EXPECT_FALSE(p->watchFolders());
    EXPECT_TRUE(p->autoExportM3u());
    EXPECT_TRUE(p->mirrorPeerBases());
    EXPECT_TRUE(p->welcomeDone());
    EXPECT_TRUE(p->trayNoticeShown());
    EXPECT_EQ(p->dropFolder(), QStringLiteral("skip"));
    EXPECT_EQ(p->receiveDir(), QStringLiteral("/home/u/Music/Orlun"));
    EXPECT_TRUE(p->syncPaused());
    EXPECT_EQ(p->bandHeight(), 120.0);
    EXPECT_TRUE(p->showMissing());
    EXPECT_EQ(p->hiddenInOrder(), (QStringList{"/m/B.mp3", "C:\\Old\\a.mp3", "/m/a.mp3"}));
    EXPECT_TRUE(p->hidden().contains(QStringLiteral("C:\\Old\\a.mp3")));
    EXPECT_EQ(p->excludedDirs(), QSet<QString>{QStringLiteral("/m/x")});
}

// All rows run in order on one object and one store, and some build on the row before: "bandHeight
// none" removes the 96.5 just written, and "excludedDirs replaced" empties the set just filled.
// Keep such pairs together when adding rows.
TEST_F(DesktopPrefsTest, EachSetterWritesItsKeyAndNotifiesOnce) {
    auto p = loaded(nullptr);
    struct Case {
        const char* what;
        std::function<void(DesktopPrefs&)> act;
        std::function<bool(const PrefStore&, const DesktopPrefs&)> check;
    };
    // Builds the check for a boolean key, looking at the store and not at the getter. The lambda
    // copies just the pointer to the key, so the key has to be a string literal.
    const auto b = [](const char* key, bool v) {
        return [=](const PrefStore& s, const DesktopPrefs&) {
            return s.getBool(QString::fromLatin1(key)) == v;
        };
    };
    const Case cases[] = {
        {"closeToTray", [](DesktopPrefs& w) { w.setCloseToTray(false); }, b("win.closeToTray", false)},
        {"watchFolders", [](DesktopPrefs& w) { w.setWatchFolders(false); },
         b("win.watchFolders", false)},
        {"autoExportM3u", [](DesktopPrefs& w) { w.setAutoExportM3u(true); },
         b("win.autoExportM3u", true)},
        {"syncPaused", [](DesktopPrefs& w) { w.setSyncPaused(true); }, b("win.syncPaused", true)},
        {"showMissing", [](DesktopPrefs& w) { w.setShowMissing(true); }, b("win.showMissing", true)},
        {"welcomeDone", [](DesktopPrefs& w) { w.setWelcomeDone(); }, b("win.welcomeDone", true)},
        {"trayNoticeShown", [](DesktopPrefs& w) { w.setTrayNoticeShown(); },
         b("win.trayNoticeShown", true)},
        {"dropFolder", [](DesktopPrefs& w) { w.setDropFolder(QStringLiteral("add")); },
         [](const PrefStore& s, const DesktopPrefs& w) {
             return s.getString(QStringLiteral("win.dropFolder")) == QStringLiteral("add") &&
                    w.dropFolder() == QStringLiteral("add");
         }},
        {"receiveDir keeps case and backslash (a file-name character here)",
         [](DesktopPrefs& w) { w.setReceiveDir(QStringLiteral("/m/Songs\\In")); },
         [](const PrefStore& s, const DesktopPrefs& w) {
             return s.getString(QStringLiteral("win.receiveDir")) ==
                        QStringLiteral("/m/Songs\\In") &&
                    w.receiveDir() == QStringLiteral("/m/Songs\\In");
         }},
        {"bandHeight", [](DesktopPrefs& w) { w.setBandHeight(96.5); },
         [](const PrefStore& s, const DesktopPrefs& w) {
             return s.getDouble(QStringLiteral("win.bandHeight")) == 96.5 && w.bandHeight() == 96.5;
         }},
        {"bandHeight none", [](DesktopPrefs& w) { w.setBandHeight(std::nullopt); },
         [](const PrefStore& s, const DesktopPrefs& w) {
             // None is stored by removing the key, so the next load finds no height at all.
             return !s.contains(QStringLiteral("win.bandHeight")) && !w.bandHeight();
         }},
        {"excludedDirs",
         [](DesktopPrefs& w) {
             // Of four entries three remain: the repeated "/m/Y" goes, while "/m\\X" and "/m/X"
             // stay apart because a backslash is not treated as a separator.
             w.setExcludedDirs({"/m\\X", "/m/Y", "/m/X", "/m/Y"});
         },
         [](const PrefStore& s, const DesktopPrefs& w) {
             return s.getStringList(QStringLiteral("win.excludedDirs")) ==
                        QStringList{"/m\\X", "/m/Y", "/m/X"} &&
                    w.excludedDirs() == QSet<QString>{"/m\\X", "/m/Y", "/m/X"};
         }},
        {"excludedDirs replaced", [](DesktopPrefs& w) { w.setExcludedDirs({}); },
         [](const PrefStore& s, const DesktopPrefs& w) {
             // The new set replaces the old one and is not merged into it, so the three folders
             // from the row before are gone.
             return s.getStringList(QStringLiteral("win.excludedDirs")) == QStringList{} &&
                    w.excludedDirs().isEmpty();
         }},
    };
    for (const Case& c : cases) {
        // A new counter for each row starts at zero, and the previous one has disconnected by
        // then, so one row's notices never count for another.
        ChangeCounter changes(*p);
        c.act(*p);
        EXPECT_EQ(changes.count, 1) << c.what;
        EXPECT_TRUE(c.check(store, *p)) << c.what;
    }
    // A height removed stays absent for the next start.
    EXPECT_EQ(loaded(nullptr)->bandHeight(), std::nullopt);
}

// The store reaches the object through load() and not through the constructor, so a setter called
// earlier has nowhere to write.
TEST_F(DesktopPrefsTest, SettersBeforeLoadThrow) {
    DesktopPrefs p(nullptr);
    EXPECT_THROW(p.setCloseToTray(false), StateError);
    EXPECT_THROW(p.hide({"/a"}), StateError);
    // The exception comes before any change in memory: both getters still give their defaults
    // after the failed calls.
    EXPECT_TRUE(p.closeToTray());
    EXPECT_TRUE(p.hidden().isEmpty());
}

TEST_F(DesktopPrefsTest, HideAndUnhide) {
    auto p = loaded(nullptr);
    ChangeCounter changes(*p);

    // One call with two paths writes the list in the order given and notifies once, not once per
    // path.
    p->hide({"/M/a\\A.mp3", "/m/b.mp3"});
    EXPECT_EQ(store.getStringList(QStringLiteral("win.hidden")),
              (QStringList{"/M/a\\A.mp3", "/m/b.mp3"}));
    EXPECT_TRUE(p->hidden().contains(QStringLiteral("/M/a\\A.mp3")));
    EXPECT_FALSE(p->hidden().contains(QStringLiteral("/m/a\\a.mp3")));  // case is kept
    EXPECT_FALSE(p->hidden().contains(QStringLiteral("/M/a/A.mp3")));   // "\\" is not "/"
    EXPECT_EQ(changes.count, 1);

    p->hide({"/m/b.mp3", "/m/c.mp3"});  // a repeat keeps its place
    EXPECT_EQ(store.getStringList(QStringLiteral("win.hidden")),
              (QStringList{"/M/a\\A.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(changes.count, 2);

    // The earlier hide() calls have already written, so the test compares with the count at this
    // point instead of with zero.
    const int writes = store.writes();
    p->unhide({"/m/zzz.mp3", "/M/B.mp3"});  // not hidden: nothing stored, no notice
    EXPECT_EQ(store.writes(), writes);
    EXPECT_EQ(changes.count, 2);

    // The path listed twice is simply removed once, and the whole batch makes one notice.
    p->unhide({"/M/a\\A.mp3", "/m/c.mp3", "/m/c.mp3"});
    EXPECT_EQ(store.getStringList(QStringLiteral("win.hidden")), QStringList{"/m/b.mp3"});
    EXPECT_EQ(p->hiddenInOrder(), QStringList{"/m/b.mp3"});
    EXPECT_EQ(changes.count, 3);
    EXPECT_EQ(loaded(nullptr)->hidden(), QSet<QString>{"/m/b.mp3"});
}

TEST_F(DesktopPrefsTest, HostAnswersAreReadAtLoad) {
    FakeHost host(hub);
    host.login = true;
    host.autoCheck = false;
    const auto p = loaded(&hub);
    EXPECT_TRUE(p->startAtLogin());
    EXPECT_EQ(p->autoUpdate(), false);
    // Fixes both the number and the order of the queries: one for the login state, then two for
    // updates. None of them carries an argument, so no value follows the method name.
    EXPECT_EQ(host.calls, (QStringList{"orlun/win getStartAtLogin", "orlun/update getAuto",
                                       "orlun/update getFeed"}));
}

// Whatever goes wrong on the host side, start-at-login reads false and automatic updates none.
TEST_F(DesktopPrefsTest, HostFailuresCountAsFalseAndNone) {
    // Each round has its own hub and host, so one round's handlers and scripted answers cannot
    // reach the next.
    for (Answer how : {Answer::none, Answer::platformError, Answer::notImplemented}) {
        ChannelHub h;
        FakeHost host(h);
        // The host really has start-at-login on, so a false reading can come just from the failed
        // query.
        host.login = true;
        host.answers[QStringLiteral("getStartAtLogin")] = how;
        host.answers[QStringLiteral("getAuto")] = how;
        host.answers[QStringLiteral("getFeed")] = how;
        const auto p = loaded(&h);
        EXPECT_FALSE(p->startAtLogin()) << int(how);
        EXPECT_EQ(p->autoUpdate(), std::nullopt) << int(how);
        EXPECT_EQ(p->updateFeed(), std::nullopt) << int(how);
        // The set call itself succeeds here, as only the getters are scripted to fail. The
        // read-back fails and counts as false, which differs from the wanted true, so the answer
        // is false.
        EXPECT_FALSE(QCoro::waitFor(p->setStartAtLogin(true))) << int(how);
        EXPECT_FALSE(p->startAtLogin()) << int(how);
        // The same failed read-back counts as false, and false is what was asked for, so the
        // answer is true.
        EXPECT_TRUE(QCoro::waitFor(p->setStartAtLogin(false))) << int(how);
    }
    // No handler, no hub.
    for (ChannelHub* h : {&hub, static_cast<ChannelHub*>(nullptr)}) {
        // The fixture's hub has no handlers in this test, so both rounds run without a host and
        // must end alike.
        const auto p = loaded(h);
        EXPECT_FALSE(p->startAtLogin());
        EXPECT_EQ(p->autoUpdate(), std::nullopt);
        EXPECT_FALSE(QCoro::waitFor(p->setStartAtLogin(true)));
        QCoro::waitFor(p->setAutoUpdate(true));
        EXPECT_EQ(p->autoUpdate(), std::nullopt);
        // Nothing to compare: the call just has to finish without an exception when there is no
        // host.
        QCoro::waitFor(p->checkUpdateNow());
    }
}

TEST_F(DesktopPrefsTest, SetStartAtLoginAnswersWhetherTheHostNowAgrees) {
    FakeHost host(hub);
    auto p = loaded(&hub);
    // Drops the three queries made by load(), leaving the list to the setter under test.
    host.calls.clear();

    ChangeCounter changes(*p);
    EXPECT_TRUE(QCoro::waitFor(p->setStartAtLogin(true)));
    EXPECT_TRUE(p->startAtLogin());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(host.calls,
              (QStringList{"orlun/win setStartAtLogin 1", "orlun/win getStartAtLogin"}));

    // A refusal ("login" error) is ignored; the state read back decides.
    host.answers[QStringLiteral("setStartAtLogin")] = Answer::platformError;
    // The refused call leaves the host's login at true. Reading back gives true where false was
    // wanted, so the setter answers false.
    EXPECT_FALSE(QCoro::waitFor(p->setStartAtLogin(false)));
    EXPECT_TRUE(p->startAtLogin());
    // The notice is sent even though the value stayed true, which lets a switch in the window go
    // back to the real state.
    EXPECT_EQ(changes.count, 2);
}

TEST_F(DesktopPrefsTest, AutoUpdateAndCheckNow) {
    FakeHost host(hub);
    host.autoCheck = true;
    auto p = loaded(&hub);
    EXPECT_EQ(p->autoUpdate(), true);
    host.calls.clear();

    ChangeCounter changes(*p);
    QCoro::waitFor(p->setAutoUpdate(false));
    EXPECT_EQ(p->autoUpdate(), false);
    EXPECT_EQ(changes.count, 1);
    QCoro::waitFor(p->checkUpdateNow());
    // Setting automatic updates makes three calls, the set and then a re-read of both update
    // values, yet sends a single notice. checkNow adds one call and no re-read.
    EXPECT_EQ(host.calls, (QStringList{"orlun/update setAuto 0", "orlun/update getAuto",
                                       "orlun/update getFeed", "orlun/update checkNow"}));

    // A failing setAuto is ignored; the re-read still happens.
    host.answers[QStringLiteral("setAuto")] = Answer::platformError;
    QCoro::waitFor(p->setAutoUpdate(true));
    // The fake throws before it stores the new value, so the re-read gives the false from the step
    // before.
    EXPECT_EQ(p->autoUpdate(), false);
    EXPECT_EQ(changes.count, 2);
}

// The preferences may go away while a host call is pending: nothing touches them afterwards.
TEST_F(DesktopPrefsTest, DestroyedWhileTheHostIsAnswering) {
    FakeHost host(hub);
    host.login = true;
    auto p = loaded(&hub);

    QPromise<void> gate;
    gate.start();
    // Set after the first load, which would otherwise wait forever on a gate not yet finished.
    host.gate = gate.future();
    // QCoro tasks start at once and run to their first suspension, so both operations are under
    // way before the object is destroyed.
    QCoro::Task<bool> pendingLogin = p->setStartAtLogin(true);
    QCoro::Task<> pendingLoad = p->load(store);
    p.reset();
    // Lets the waiting host calls go on, now that the preferences are gone. From here the
    // coroutines may use just what they own or what outlives them, such as the fixture's store and
    // hub.
    gate.finish();
    // The caller still gets a proper answer: login is true in the host both before and after the
    // set call.
    EXPECT_TRUE(QCoro::waitFor(std::move(pendingLogin)));
    QCoro::waitFor(std::move(pendingLoad));
}

// The update feed's address lives in the host; setting it is read back.
TEST_F(DesktopPrefsTest, UpdateFeedAddressIsReadAndSetThroughTheHost) {
    FakeHost host(hub);
    host.feed = QStringLiteral("https://example.org/feed.json");
    auto p = loaded(&hub);
    EXPECT_EQ(p->updateFeed(), QStringLiteral("https://example.org/feed.json"));
    ChangeCounter changes(*p);
    QCoro::waitFor(p->setUpdateFeed(QStringLiteral("  https://example.net/u.json ")));
    // The fake keeps the address exactly as it receives it, so the outer blanks were removed
    // before the call was sent.
    EXPECT_EQ(host.feed, QStringLiteral("https://example.net/u.json"));
    EXPECT_EQ(p->updateFeed(), QStringLiteral("https://example.net/u.json"));
    EXPECT_EQ(changes.count, 1);
}

}  // namespace
}  // namespace orlun
