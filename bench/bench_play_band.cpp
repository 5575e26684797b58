// The play band: one frame of the full band while a song plays at 2560 px wide and 300 px
// high, pixel ratio 2, against the floor of one frame: the record's cached pixmap turned by
// the same angle into the same target. Goal: under 8 ms and at most 4x. Measured twice:
// the frame clock's tick and then the whole band (record player, texts, controls, cover
// flow, meter) drawn offscreen into a fresh picture, and the frame clock's tick and then
// the window's own repaint of what that tick marked dirty (what a playing band costs per
// frame on screen). The record player's part of the whole band is printed beside it, and
// the parts' own times without the tick and the clearing they are measured with.
// Then the paused band once it is still: the timer events the process receives over 2 s
// of the event loop, and the frame ticks over 2 s of the frame clock. Goal: none.

#include "bench_harness.h"
#include "bench_turned_record.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "desktop/desktop_adapter.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "support/manual_frames.h"
#include "ui/band/cover_flow.h"
#include "ui/band/desk_meter.h"
#include "ui/band/full_band.h"
#include "ui/band/play_band.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/record_sprite.h"
#include "ui/turntables/spin_turntable.h"
#include "ui/turntables/turntable_geom.h"
#include "widgets/app_scope.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_theme.h"

using namespace orlun;

namespace {

class TimerCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) ++count;
        return false;
    }
};

template <typename T>
void drive(test::ManualFrames& frames, QCoro::Task<T> task) {
    bool done = false;
    [](QCoro::Task<T> t, bool* d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done);
    for (int i = 0; i < 200 && !done; ++i) {
        frames.clock().advance(0);
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's own pixels at ratio 2, like the band's picture.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    test::ManualFrames frames;
    ManualClock& clock = frames.clock();
    testing::FakeAudioEngine engine{clock};
    Player player{engine, clock};
    drive(frames, player.setup(EqSettings::flat()));
    MemoryPrefStore store;
    AppSettings settings{clock};
    settings.load(store);
    AppServices services;
    services.player = &player;
    services.settings = &settings;

    QWidget root;
    root.resize(2560, 300);
    new DeskTheme(&root, true);
    ChannelHub hub;
    DesktopAdapter desk(AppServices{}, nullptr, [] { return true; }, &hub, &root);
    DeskNav nav{DeskPlayFn{}};
    DiscIntro intro(nullptr);
    PlayBandServices s;
    s.app = &services;
    s.desktop = &desk;
    s.engine = &engine;
    s.nav = &nav;
    s.sampleRateOf = [](qint64) { return std::optional<int>(); };
    s.intro = &intro;
    s.frames = &frames.frames();
    s.clock = &clock;
    auto* band = new PlayBand(s, {[] {}, [] {}, [] {}, [] {}, [] {}}, [] {}, &root);
    band->resize(2560, 300);
    root.show();

    QList<TrackRef> songs;
    for (int i = 0; i < 12; ++i) {
        Track t;
        t.id = i + 1;
        t.path = QStringLiteral("/music/song%1.mp3").arg(i);
        t.title = QStringLiteral("Song number %1 with a long enough title").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i);
        t.album = QStringLiteral("Album");
        t.duration = std::chrono::milliseconds(240'000);
        songs << std::make_shared<const Track>(t);
    }
    drive(frames, player.playList(songs, 5, {}));
    for (int i = 0; i < 60; ++i) frames.frame();  // the cover flow has glided, the spin is up

    QImage target(5120, 600, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const FullBand& full = *band->fullBand();
    const double size = full.layout().player;
    const TurntableGeom geom = TurntableGeom::of(PlayerKind::standard);
    const QRectF recordBox(PlayBand::playerOffset + geom.box().topLeft() * (size / 400),
                           geom.box().size() * (size / 400));
    RecordSprite sprite;
    for (int run = 0; run < 3; ++run) {
        // The baseline of every figure: the record's cached pixmap, turned, drawn alone.
        const auto turnedRecord = [&] {
            target.fill(Qt::transparent);
            QPainter p(&target);
            p.setRenderHint(QPainter::Antialiasing);
            bench::drawTurnedRecord(p, sprite, recordBox, full.turntable()->turntable().recordAngle());
        };
        const auto c = bench::compare(
            [&] {
                frames.frame();
                target.fill(Qt::transparent);
                band->render(&target);
            },
            turnedRecord,
            31);
        bench::report("full play band frame vs the turned record pixmap alone", c, 4.0);
        std::printf("  band frame: %.3f ms (goal < 8 ms)\n", c.candidate * 1e3);
        const auto repaint = bench::compare(
            [&] {
                frames.frame();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            },
            turnedRecord,
            31);
        bench::report("play band repaint of one frame on screen vs the turned record pixmap alone", repaint, 4.0);
        // The parts alone, each drawn the way the whole band draws it: the record player,
        // and the largest of the others. Each part's figure also holds the frame tick and
        // the clearing of the target, measured alone here and taken off for the part's own.
        const auto overhead = bench::compare(
            [&] {
                frames.frame();
                target.fill(Qt::transparent);
            },
            [] {},
            31);
        const auto partOf = [&](const char* name, QWidget* part) {
            if (!part) return;
            const auto share = bench::compare(
                [&] {
                    frames.frame();
                    target.fill(Qt::transparent);
                    band->render(&target);
                },
                [&] {
                    frames.frame();
                    target.fill(Qt::transparent);
                    part->render(&target, part->pos());
                },
                31);
            const double own = std::max(share.baseline - overhead.candidate, 0.0);
            std::printf("  %s in the whole band frame: %.3f of %.3f ms (%.0f %%; %.3f ms with the tick and "
                        "clearing)\n",
                        name, own * 1e3, share.candidate * 1e3, 100 * own / share.candidate, share.baseline * 1e3);
        };
        std::printf("  frame tick and clearing the target alone: %.3f ms\n", overhead.candidate * 1e3);
        partOf("record player", full.turntable());
        if (run == 0) {
            partOf("level meter", full.meter());
            partOf("cover flow", full.coverFlow());
            partOf("play button", full.playButton());
            partOf("seek bar", full.findChild<QWidget*>(QStringLiteral("bandSeek")));
        }
    }

    // Paused: once the spin has run down and the bars have fallen, nothing ticks.
    drive(frames, player.pause());
    for (int i = 0; i < 400 && frames.frames().running(); ++i) frames.frame();
    TimerCounter counter;
    app.installEventFilter(&counter);
    QDeadlineTimer twoSeconds(2000);
    while (!twoSeconds.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    app.removeEventFilter(&counter);
    int ticks = 0;
    for (int i = 0; i < 125; ++i) {
        if (frames.frames().running()) ++ticks;
        frames.frame();
    }
    std::printf("paused band once still: %d timer events in 2 s of the event loop, %d frame ticks in 2 s "
                "(goal 0 and 0; %d frame subscribers)\n",
                counter.count, ticks, frames.frames().subscribers());
    delete band;
    return 0;
}
