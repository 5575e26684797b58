/*
 * Gives band tests a ready player whose asynchronous work finishes inside the test. SetUp sets the
 * language and theme first, then runs the player's setup to its end. A test starts player work
 * through run(), which calls pump() until the task is done; pump() alone serves work started by a
 * click. Neither moves the virtual time forward.
 */
#pragma once
// A Player over the fake engine in virtual time, a themed window and a manual frame clock,
// for the play band's parts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/clock.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "core/dual_text.h"
#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "widgets/desk_theme.h"

namespace orlun::test {

class BandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window.resize(1200, 400);
        theme = new DeskTheme(&window, true);
        run(player.setup(EqSettings::flat()));
    }
    // Opens the engine's gates before the members are destroyed.
    void TearDown() override { engine.openGates(); }

    TrackRef song(const QString& title, const QString& path = {}) {
        Track t;
        t.id = ++ids;
        t.path = path.isEmpty() ? QStringLiteral("/music/%1.mp3").arg(title) : path;
        t.title = title;
        t.artist = QStringLiteral("Artist ") + title;
        t.duration = std::chrono::milliseconds(180'000);
        return std::make_shared<const Track>(t);
    }
    QList<TrackRef> songs(int count) {
        QList<TrackRef> out;
        for (int i = 0; i < count; ++i) out << song(QStringLiteral("s%1").arg(i));
        return out;
    }
    void pump() {
        for (int i = 0; i < 20; ++i) {
            clock.advance(0);
            QApplication::processEvents();
        }
    }
    template <typename T>
    void run(QCoro::Task<T> task) {
        auto done = std::make_shared<bool>(false);
        // The task and flag are passed as parameters, not captured: the coroutine's frame keeps
        // parameters, while the lambda object is gone after this statement.
        [](QCoro::Task<T> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        // Gives up after 50 x 20 rounds, so a stuck task fails the test instead of hanging it.
        for (int i = 0; i < 50 && !*done; ++i) pump();
        ASSERT_TRUE(*done);
    }

    ManualFrames frames;
    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    Player player{engine, clock};
    AppSettings settings{clock};
    // Declared after player and settings, so its child widgets are destroyed while both still
    // exist.
    QWidget window;
    DeskTheme* theme = nullptr;
    qint64 ids = 0;
};

}  // namespace orlun::test
