#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <stdexcept>

#include "core/channel_hub.h"
#include "core/clock.h"
#include "support/manual_frames.h"
#include "ui/nowplaying/hdr_link.h"

namespace orlun {
namespace {

// One element's link with counted sends and hides; the key its maker answers is settable
// (nullopt: nothing to light).
struct Element {
    explicit Element(FrameClock& frames, ManualClock* slow = nullptr)
        : link(
              frames,
              [this]() -> QCoro::Task<> {
                  ++hides;
                  co_return;
              },
              [this, slow]() -> std::optional<HdrSend> {
                  if (!key) return std::nullopt;
                  return HdrSend{*key, [this, slow]() -> QCoro::Task<> {
                                     sent.append(*key);
                                     if (slow) co_await sleepFor(*slow, 100);
                                     if (failNext) {
                                         failNext = false;
                                         throw std::runtime_error("host gone");
                                     }
                                 }};
              }) {}
    std::optional<QString> key;
    QStringList sent;
    int hides = 0;
    bool failNext = false;
    HdrLink link;
};

TEST(HdrLink, CoalescesRequestsAndSendsOnlyChangedKeys) {
    test::ManualFrames frames;
    Element e(frames.frames());
    e.key = "a";
    e.link.request();
    e.link.request();
    EXPECT_TRUE(e.sent.isEmpty());  // at the end of the frame, not at once
    frames.frame();
    EXPECT_EQ(e.sent, QStringList{"a"});
    EXPECT_TRUE(e.link.shown());
    e.link.request();
    frames.frame();
    EXPECT_EQ(e.sent, QStringList{"a"});  // unchanged key: nothing sent
    e.key = "b";
    e.link.request();
    frames.frame(3);
    EXPECT_EQ(e.sent, (QStringList{"a", "b"}));
    e.key.reset();
    e.link.request();
    frames.frame();
    EXPECT_EQ(e.hides, 1);
    EXPECT_FALSE(e.link.shown());
    EXPECT_EQ(frames.frames().subscribers(), 0);  // no frames while nothing is asked

    e.link.dispose();
    e.key = "c";
    e.link.request();
    frames.frame();
    EXPECT_EQ(e.sent.size(), 2);
    EXPECT_EQ(e.hides, 1);  // disposing a hidden link hides nothing
}

TEST(HdrLink, ResendAllHidesEveryLiveLinkOnce) {
    test::ManualFrames frames;
    Element a(frames.frames()), b(frames.frames());
    const int before = HdrLink::liveCount();
    {
        Element gone(frames.frames());
        EXPECT_EQ(HdrLink::liveCount(), before + 1);
    }
    EXPECT_EQ(HdrLink::liveCount(), before);
    a.link.request();
    frames.frame();
    EXPECT_EQ(a.hides, 0);  // a new link starts hidden

    HdrLink::resendAll();
    for (int i = 0; i < 5; ++i) a.link.request();
    EXPECT_TRUE(a.link.shown());  // the key is unknown until the run
    frames.frame();
    EXPECT_EQ(a.hides, 1);
    EXPECT_EQ(b.hides, 1);
    frames.frame(5);
    EXPECT_EQ(a.hides, 1);

    // Application resume does the same.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    frames.frame();
    EXPECT_EQ(a.hides, 2);
    EXPECT_EQ(b.hides, 2);

    // Disposing while the key is unknown hides.
    HdrLink::resendAll();
    b.link.dispose();
    EXPECT_EQ(b.hides, 3);
    frames.frame();
    EXPECT_EQ(b.hides, 3);
}

TEST(HdrLink, RequestsDuringASendGiveOneMoreRunAndFailuresForgetTheKey) {
    test::ManualFrames frames;
    ManualClock host;
    Element e(frames.frames(), &host);
    e.key = "a";
    e.link.request();
    frames.frame();
    EXPECT_EQ(e.sent, QStringList{"a"});
    e.key = "b";
    e.link.request();
    e.link.request();
    frames.frame(3);
    EXPECT_EQ(e.sent, QStringList{"a"});  // waits for the send under way
    host.advance(100);
    EXPECT_EQ(e.sent, QStringList{"a"});  // the next run follows the next frame
    frames.frame();
    EXPECT_EQ(e.sent, (QStringList{"a", "b"}));
    host.advance(100);

    // A failed send forgets the key, so the same key is sent again.
    e.failNext = true;
    e.key = "c";
    e.link.request();
    frames.frame();
    host.advance(100);
    e.link.request();
    frames.frame();
    host.advance(100);
    EXPECT_EQ(e.sent, (QStringList{"a", "b", "c", "c"}));

    // Disposed while sending: the element is hidden once the send ends.
    e.key = "d";
    e.link.request();
    frames.frame();
    e.link.dispose();
    EXPECT_EQ(e.hides, 0);
    host.advance(100);
    EXPECT_EQ(e.hides, 1);
}

TEST(HdrLink, PostCompletesAtOnceAndDropsFailures) {
    ChannelHub hub;
    QObject owner;
    ManualClock never;
    QStringList calls;
    hub.setHostHandler(HdrLink::channel, &owner,
                       [&](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                           calls.append(method + ":" + arg.toMap().value("id").toString());
                           co_await sleepFor(never, 1'000'000);  // the host never answers
                           co_return QVariant();
                       });
    auto posted = HdrLink::post(&hub, "iconHide", QVariantMap{{"id", "tt-logo"}});
    EXPECT_TRUE(posted.isReady());
    auto supported = HdrLink::checkSupported(nullptr);
    EXPECT_TRUE(supported.isReady());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"iconHide:tt-logo"});

    // No host handler (Linux): the call fails and nothing escapes.
    ChannelHub bare;
    auto none = HdrLink::post(&bare, "barsHide");
    EXPECT_TRUE(none.isReady());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    never.advance(1'000'000);  // lets the pending handler end
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace orlun
