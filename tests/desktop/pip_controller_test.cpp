// The mini view's controller on the "orlun/pip" channel: the state it pushes to a host
// (only while no entry hook is installed, only when something changed, again after a
// failure), the host's window state and controls, and entering without a hook.

#include <gtest/gtest.h>

#include "core/contracts/pip_channel.h"
#include "core/errors.h"
#include "desktop_fixture.h"

using namespace orlun;
using namespace orlun::testing;

namespace {

class PipChannelTest : public DesktopFixture {
protected:
    // A host that records "orlun/pip" calls and answers `answer` (or fails when `fail`).
    void hostAnswers(QVariant answer) {
        pipHub.setHostHandler(QString(pip_channel::name), &pipHost,
                              [this, answer](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                                  pipCalls.push_back({QString(pip_channel::name), method, arg.toMap()});
                                  if (fail) throw PlatformError(QStringLiteral("busy"));
                                  co_return answer;
                              });
    }
    QList<QVariantMap> states() const {
        QList<QVariantMap> out;
        for (const HostCall& c : pipCalls)
            if (c.method == QLatin1String("setState")) out << c.args;
        return out;
    }
    std::unique_ptr<PipController> controller() {
        return std::make_unique<PipController>(&player, &settings, &pipHub, [this] { ++resends; });
    }
    QVariant toApp(const QString& method, const QVariant& arg) {
        return test::waitFor(pipHub.callApp(QString(pip_channel::name), method, arg));
    }

    ChannelHub pipHub;
    QObject pipHost;
    QList<HostCall> pipCalls;
    bool fail = false;
    int resends = 0;
};

TEST_F(PipChannelTest, PushesTheStateOnlyWhenItChangesAndOnlyWithoutAHook) {
    hostAnswers(QVariant());
    auto pip = controller();
    pumpEvents();
    ASSERT_EQ(states().size(), 1);  // at once, before any hook exists
    EXPECT_EQ(states()[0], QVariantMap({{"playing", false},
                                        {"hasMedia", false},
                                        {"auto", false},
                                        {"labels", QStringList{"Previous", "Pause", "Play", "Next"}}}));

    settings.setGapless(!settings.gapless());  // a notification that changes none of the four
    pumpEvents();
    EXPECT_EQ(states().size(), 1);

    play({song(1, QStringLiteral("One"))});
    pumpEvents();
    ASSERT_GE(states().size(), 2);
    EXPECT_EQ(states().last().value("hasMedia"), true);
    EXPECT_EQ(states().last().value("playing"), true);

    setEnglish(false);
    settings.setGapless(!settings.gapless());
    pumpEvents();
    EXPECT_EQ(states().last().value("labels"), QStringList({"前の曲", "一時停止", "再生", "次の曲"}));
    setEnglish(true);

    // With the desktop's hook nothing more is pushed, however the player changes.
    const qsizetype before = states().size();
    pip->setEntryHook([]() -> QCoro::Task<bool> { co_return true; });
    run(player.toggle());
    settings.setGapless(!settings.gapless());
    pumpEvents();
    EXPECT_EQ(states().size(), before);
}

TEST_F(PipChannelTest, AFailedPushIsSentAgainAtTheNextNotification) {
    fail = true;
    hostAnswers(QVariant());
    auto pip = controller();
    pumpEvents();
    EXPECT_EQ(states().size(), 1);
    fail = false;
    settings.setGapless(!settings.gapless());  // nothing changed, but the last push failed
    pumpEvents();
    EXPECT_EQ(states().size(), 2);
    settings.setGapless(!settings.gapless());
    pumpEvents();
    EXPECT_EQ(states().size(), 2);
}

TEST_F(PipChannelTest, TheHostReportsItsWindowAndItsControls) {
    hostAnswers(QVariant());
    auto pip = controller();
    int notes = 0;
    QObject::connect(pip.get(), &Observable::changed, [&] { ++notes; });

    EXPECT_FALSE(toApp("onPip", true).isValid());
    EXPECT_TRUE(pip->inPip());
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(resends, 0);
    toApp("onPip", QStringLiteral("yes"));  // anything but true leaves
    EXPECT_FALSE(pip->inPip());
    EXPECT_EQ(resends, 1);

    play({song(1, QStringLiteral("One")), song(2, QStringLiteral("Two"))});
    struct Case {
        QVariant code;
        qint64 current;
        bool playing;
    };
    const Case cases[] = {
        {3, 2, true},        // next
        {7, 2, true},        // unknown: nothing
        {true, 2, true},     // not a number: nothing
        {2, 2, false},       // play / pause
        {2, 2, true},
        {1, 1, true},        // previous (early in the song)
    };
    for (const Case& c : cases) {
        auto call = pipHub.callApp(QString(pip_channel::name), QStringLiteral("onControl"), c.code);
        run(std::move(call));
        ASSERT_NE(player.current(), nullptr);
        EXPECT_EQ(player.current()->id, c.current) << c.code.toString().toStdString();
        EXPECT_EQ(player.isPlaying(), c.playing) << c.code.toString().toStdString();
    }
    EXPECT_FALSE(toApp("other", 1).isValid());
}

TEST_F(PipChannelTest, EnteringWithoutAHookAsksTheHost) {
    struct Case {
        QVariant answer;
        bool fails;
        bool entered;
    };
    for (const Case& c : {Case{true, false, true}, {false, false, false}, {QVariant(), false, false},
                          {true, true, false}}) {
        fail = c.fails;
        hostAnswers(c.answer);
        auto pip = controller();
        pipCalls.clear();
        EXPECT_EQ(test::waitFor(pip->enter()), c.entered);
        ASSERT_EQ(pipCalls.size(), 1);
        EXPECT_EQ(pipCalls[0].method, QStringLiteral("enter"));
    }
}

TEST(PipControllerTest, TheBrightnessResendIsRequired) {
    EXPECT_THROW(PipController(nullptr, nullptr, nullptr, {}), std::invalid_argument);
}

}  // namespace
