/*
 * Tests the QR scanner from a start call over the hub to the code texts sent back to the App. A
 * hand-fed source takes the camera's place: a pushed frame goes through the camera object, which
 * shows it as a texture and runs detection, and new texts arrive at the test's handler for
 * orlun/qr. In these tests time stands still until the manual clock is moved. The later tests read
 * codes straight from frames in many pixel layouts and try the real source on a computer without a
 * video device.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QVariantMap>

#include "camera_frame_source.h"
#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/texture_registry.h"
#include "orlun_qr_camera.h"
#include "qr_detector.h"
#include "qr_frame_source.h"
#include "support/qr_frames.h"
#include "support/wait_for.h"

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace orlun;

namespace {

const QString kInvite = QStringLiteral("orlun://pair?v=1&id=dev-1&t=abc");
const QString kOther = QStringLiteral("orlun://pair?v=1&id=dev-2&t=xyz");

// Frames fed by hand; open answers what the test prepared.
class HandSource : public QrFrameSource {
public:
    Opened next{Opened::Status::scanning, {}, 640, 480};
    int opens = 0;
    bool running = false;

    // Like a fresh capture, opening ends the one before. Frames flow only if the prepared answer
    // is scanning, and the same answer serves later opens until a test changes it.
    QCoro::Task<Opened> open() override {
        close();
        ++opens;
        running = next.status == Opened::Status::scanning;
        co_return next;
    }
    void close() override { running = false; }
    void push(const QVideoFrame& frame) {
        if (running) deliver(frame);
    }
};

class QrCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw pointer is taken before the source is moved into the camera, which owns it from
        // then on; hand is valid only as long as the camera keeps the source.
        auto source = std::make_unique<HandSource>();
        hand = source.get();
        camera = std::make_unique<OrlunQrCamera>(hub, textures, std::move(source), clock);
        hub.setAppHandler(QStringLiteral("orlun/qr"), &appSide,
                          [this](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                              if (method == QLatin1String("onQr")) sent.append(arg.toString());
                              co_return QVariant();
                          });
    }

    QVariant call(const QString& method) {
        return test::waitFor(hub.callHost(QStringLiteral("orlun/qr"), method));
    }
    // Shows a frame to the camera and lets detection and the App's queue run.
    void show(const QVideoFrame& frame) {
        hand->push(frame);
        // Detection has to end first; then a few rounds of events let its result travel through
        // the hub to the handler, as one round might not be enough.
        camera->waitForDetection();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The camera is declared after the hub, textures and clock it is given, so it is destroyed
    // before them.
    ChannelHub hub;
    TextureRegistry textures;
    ManualClock clock;
    QObject appSide;
    HandSource* hand = nullptr;
    std::unique_ptr<OrlunQrCamera> camera;
    QStringList sent;
    const QVideoFrame invite = test::frameOf(test::qrImage(kInvite), QVideoFrameFormat::Format_NV12);
    const QVideoFrame other = test::frameOf(test::qrImage(kOther), QVideoFrameFormat::Format_NV12);
    const QVideoFrame blank = test::frameOf(test::qrImage({}), QVideoFrameFormat::Format_NV12);
};

TEST_F(QrCameraTest, OneInviteInViewIsSentOnceAndPauseStopsDetection) {
    const QVariantMap started = call(QStringLiteral("start")).toMap();
    EXPECT_EQ(started.value("status").toString(), "scanning");
    EXPECT_EQ(started.value("width").toInt(), 640);
    EXPECT_EQ(started.value("height").toInt(), 480);
    ASSERT_EQ(started.value("textureId").userType(), QMetaType::LongLong);
    const qint64 id = started.value("textureId").toLongLong();
    EXPECT_TRUE(textures.isRegistered(id));

    // Each frame comes 200 ms after the last, past the 120 ms spacing, so all four are due for
    // detection; the text goes out once because it has not changed.
    for (int i = 0; i < 4; ++i) {
        show(invite);
        clock.advance(200);
    }
    EXPECT_EQ(sent, QStringList{kInvite});
    // The texture shows the newest frame.
    EXPECT_FALSE(textures.copyFrame(id).value<QImage>().isNull());

    EXPECT_FALSE(call(QStringLiteral("pause")).isValid());
    show(blank);  // frozen: the picture stays on the invite, nothing is detected
    clock.advance(200);
    show(other);
    EXPECT_EQ(sent, QStringList{kInvite});
    // Decoding the shown picture proves it is still the invite. Grayscale8 gives one luminance
    // byte per pixel, and bytesPerLine is passed because rows may be padded.
    const QImage frozen =
        textures.copyFrame(id).value<QImage>().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(QrDetector::detectLuminance(frozen.constBits(), frozen.width(), frozen.height(),
                                          int(frozen.bytesPerLine())),
              QStringList{kInvite});

    EXPECT_FALSE(call(QStringLiteral("resume")).isValid());
    show(invite);  // resume forgets the last code: the same invite is sent again
    EXPECT_EQ(sent, (QStringList{kInvite, kInvite}));
}

TEST_F(QrCameraTest, DetectionIsSpacedOnTheMonotonicClockAndEachChangeIsSent) {
    call(QStringLiteral("start"));
    show(invite);
    show(other);  // within 120 ms of the last pass: not looked at
    EXPECT_EQ(sent, QStringList{kInvite});
    // 119 ms is one short of the spacing; the next 1 ms makes exactly 120, which is enough.
    clock.advance(119);
    show(other);
    EXPECT_EQ(sent, QStringList{kInvite});
    clock.advance(1);
    show(other);
    EXPECT_EQ(sent, (QStringList{kInvite, kOther}));

    // The wall clock steps back an hour: detection goes on.
    clock.setNowMs(clock.nowMs() - 3'600'000);
    clock.advance(120);
    show(invite);
    clock.advance(120);
    show(other);
    // Only the last text is remembered, so the invite is sent again once the other code has come
    // between.
    EXPECT_EQ(sent, (QStringList{kInvite, kOther, kInvite, kOther}));
}

TEST_F(QrCameraTest, StartCloseAndTheAnswersWithoutACamera) {
    // Before any start: close and pause answer null and change nothing.
    EXPECT_FALSE(call(QStringLiteral("close")).isValid());
    EXPECT_FALSE(call(QStringLiteral("pause")).isValid());
    EXPECT_EQ(camera->textureId(), -1);

    const qint64 first = call(QStringLiteral("start")).toMap().value("textureId").toLongLong();
    // A second start needs no close before it: it replaces the capture and gives a new texture id.
    const qint64 second = call(QStringLiteral("start")).toMap().value("textureId").toLongLong();
    EXPECT_NE(first, second);
    EXPECT_FALSE(textures.isRegistered(first));  // the old capture's texture is gone
    EXPECT_TRUE(textures.isRegistered(second));
    // Paused before the first start: a start scans all the same.
    show(invite);
    EXPECT_EQ(sent, QStringList{kInvite});

    EXPECT_FALSE(call(QStringLiteral("close")).isValid());
    EXPECT_FALSE(textures.isRegistered(second));
    EXPECT_FALSE(hand->running);
    EXPECT_EQ(camera->textureId(), -1);

    hand->next = {QrFrameSource::Opened::Status::noCamera, {}, 0, 0};
    // Without a capture the answer holds no textureId, width or height; a failure adds the error
    // text.
    EXPECT_EQ(call(QStringLiteral("start")).toMap(), (QVariantMap{{"status", "noCamera"}}));
    hand->next = {QrFrameSource::Opened::Status::failed, QStringLiteral("denied"), 0, 0};
    EXPECT_EQ(call(QStringLiteral("start")).toMap(),
              (QVariantMap{{"status", "failed"}, {"error", "denied"}}));
    EXPECT_EQ(camera->textureId(), -1);

    EXPECT_THROW(call(QStringLiteral("zoom")), NotImplementedError);
}

TEST(QrDetector, ReadsEveryCameraPixelLayout) {
    const QImage picture = test::qrImage(kInvite);
    using P = QVideoFrameFormat;
    // Brightness sits in its own plane, in alternate bytes or spread over colour channels,
    // depending on the format. NV12 and NV21 differ only in the order of the colour bytes, YUYV
    // and UYVY in whether brightness or colour comes first.
    for (auto format : {P::Format_NV12, P::Format_NV21, P::Format_YUV420P, P::Format_YV12,
                        P::Format_YUYV, P::Format_UYVY, P::Format_BGRA8888, P::Format_BGRX8888,
                        P::Format_RGBA8888, P::Format_ARGB8888, P::Format_XBGR8888}) {
        const QVideoFrame frame = test::frameOf(picture, format);
        ASSERT_TRUE(frame.isValid()) << format;
        EXPECT_EQ(QrDetector::detect(frame), QStringList{kInvite}) << format;
    }
    EXPECT_TRUE(QrDetector::detect(test::frameOf(test::qrImage({}), P::Format_NV12)).isEmpty());
    EXPECT_TRUE(QrDetector::detect(QVideoFrame()).isEmpty());
    // A payload in other scripts arrives whole.
    const QString text = QStringLiteral("orlun://pair?name=音楽の部屋");
    EXPECT_EQ(QrDetector::detect(test::frameOf(test::qrImage(text), P::Format_NV12)),
              QStringList{text});
}

}  // namespace

namespace {

TEST(CameraFrameSource, AComputerWithoutCameraAnswersNoCamera) {
    // Device nodes are no regular files, so QDir lists them only with the System flag. With a
    // device present the answer would depend on the computer.
    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty()) {
        GTEST_SKIP() << "this computer has a video device";
    }
    ChannelHub hub;
    TextureRegistry textures;
    OrlunQrCamera camera(hub, textures, std::make_unique<CameraFrameSource>(), Clock::system());
    const QVariant answer = test::waitFor(hub.callHost(QStringLiteral("orlun/qr"), "start"));
    EXPECT_EQ(answer.toMap(), (QVariantMap{{"status", "noCamera"}}));
    EXPECT_EQ(camera.textureId(), -1);
}

}  // namespace
