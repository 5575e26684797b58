// The animals on screen: one galloping cat painted at 112 x 56, pixel ratio 2, with its
// glow (and with a glitch) against a plain fill of the same parts into the same image (goal:
// under 2.5 ms a frame); the beat tracker's analysis against a loop of its raw multiply-add
// count over the same history; and the idle cost after playback stops: timer wake-ups of
// the frame clock 6 s after the stop (goal: none).

#include "bench_harness.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "support/manual_frames.h"
#include "ui/animal_view/animal_motion.h"
#include "ui/animal_view/animal_painter.h"
#include "ui/animal_view/animal_view.h"
#include "ui/animal_view/beat_tracker.h"

using namespace orlun;

namespace {

volatile double sink = 0;

void paintBench() {
    AnimalMotion m(animalKindOf("cat"));
    m.settle(QStringLiteral("gallop"));
    m.step(false, QStringLiteral("gallop"), true, 0.016, 0.3, 120, false);
    QImage target(224, 112, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const QColor blue = QColor::fromRgba(0xFF7FD6FF);
    const auto frame = [&](double glitch, double flash) {
        return [&, glitch, flash] {
            for (int i = 0; i < 20; ++i) {
                target.fill(Qt::transparent);
                QPainter p(&target);
                p.setRenderHint(QPainter::Antialiasing);
                AnimalPainter::paintParts(p, QSizeF(112, 56), m.parts, m.kind, blue, glitch, flash,
                                          1'700'000'000'000 + i * 45);
            }
        };
    };
    const auto plain = [&] {
        for (int i = 0; i < 20; ++i) {
            target.fill(Qt::transparent);
            QPainter p(&target);
            p.setRenderHint(QPainter::Antialiasing);
            const double s = m.kind.scale * 56;
            for (bool sharp : {false, true})
                AnimalPainter::drawParts(p, m.parts, blue, false, sharp, 56, 56, s);
        }
    };
    for (const auto& [name, glitch, flash] :
         {std::tuple{"animal paint, glow at a beat", 0.0, 1.0}, std::tuple{"animal paint, glitch", 0.8, 0.0}}) {
        const auto c = bench::compare(frame(glitch, flash), plain, 9);
        std::printf("%s: %.3f ms a frame (goal < 2.5 ms), plain fill %.3f ms, ratio %.2f\n", name,
                    c.candidate * 1e3 / 20, c.baseline * 1e3 / 20, c.ratio());
    }
}

void trackerBench() {
    // A history full of onsets: frames every 23 ms, a rise every 0.5 s.
    BeatTracker warm;
    std::vector<float> low(128, 0.01f), high(128, 0.4f);
    double t = 0;
    for (int i = 0; i < 400; ++i, t += 0.0232) warm.add(i % 21 == 0 ? high : low, t);
    // The analysis runs on every add 0.5 s after the last.
    const auto analyses = [&] {
        BeatTracker tr = warm;
        double at = t;
        for (int i = 0; i < 200; ++i) tr.add(i % 2 ? high : low, at += 0.5);
        sink = sink + tr.tempo;
    };
    // The raw multiply-adds of 200 analyses: for lags 34..86, 800 - k and 800 - 2k products.
    std::vector<double> e(800);
    for (int i = 0; i < 800; ++i) e[size_t(i)] = std::fmod(i * 0.37, 1.0);
    const auto raw = [&] {
        double acc = 0;
        for (int n = 0; n < 200; ++n) {
            for (int k = 34; k <= 86; ++k) {
                for (int l = 0; l + k < 800; ++l) acc += e[size_t(l)] * e[size_t(l + k)];
                for (int l = 0; l + 2 * k < 800; ++l) acc += e[size_t(l)] * e[size_t(l + 2 * k)];
            }
        }
        sink = sink + acc;
    };
    const auto c = bench::compare(analyses, raw, 9);
    std::printf("beat tracker analysis: %.1f us each, raw multiply-adds %.1f us, ratio %.2f\n",
                c.candidate * 1e6 / 200, c.baseline * 1e6 / 200, c.ratio());
}

void idleBench() {
    test::ManualFrames frames;
    AnimalViewOptions options;
    options.kindId = QStringLiteral("cat");
    options.running = true;
    AnimalView view(options);
    frames.frame(120);
    view.setRunning(false);
    frames.frame(6000 / FrameClock::frameMs + 1);
    const int framesBefore = view.frame();
    frames.frame(600);
    std::printf("idle 6 s after playback stops: frame clock %s, %d frames painted in 10 s (goal 0)\n",
                frames.frames().running() ? "running" : "stopped", view.frame() - framesBefore);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    paintBench();
    trackerBench();
    idleBench();
    return 0;
}
