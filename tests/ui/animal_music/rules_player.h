#pragma once
// Test-only: a Player over the fake engine on the manual clock of the frame clock, with
// songs "a", "b", "c" ... (ids 1, 2, 3 ...), and a way to run its operations.

#include <QList>
#include <memory>

#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "support/manual_frames.h"

namespace orlun::test {

struct RulesPlayer {
    ManualFrames frames;
    testing::FakeAudioEngine engine{frames.clock()};
    Player player{engine, frames.clock()};
    QList<TrackRef> songs;

    RulesPlayer() {
        for (int i = 0; i < 4; ++i) {
            auto t = std::make_shared<Track>();
            t->id = i + 1;
            t->path = QStringLiteral("/music/%1.mp3").arg(QChar(u'a' + i));
            t->title = t->path;
            t->duration = std::chrono::milliseconds(180'000);
            songs << t;
        }
        run(player.setup(EqSettings::flat()));
    }
    ~RulesPlayer() {
        engine.openGates();
        frames.clock().advance(0);
    }

    // Starts an operation and runs the loop's pending turns (virtual time stands still).
    template <typename T>
    void run(QCoro::Task<T> task) {
        [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task));
        frames.clock().advance(0);
    }
    void playFrom(int index) { run(player.playList(songs, index)); }
};

}  // namespace orlun::test
