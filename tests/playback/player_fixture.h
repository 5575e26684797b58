#pragma once
// A Player over the fake engine in virtual time, with songs named by one letter.

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "fake_audio_engine.h"
#include "playback/player.h"

namespace orlun::testing {

using namespace std::chrono_literals;

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        player = std::make_unique<Player>(engine, clock);
        ASSERT_TRUE(finish(player->setup(EqSettings::flat())));
        engine.calls.clear();
    }

    void TearDown() override {
        // Let every suspended operation end while the player still exists, then after.
        engine.openGates();
        clock.advance(0);
        player.reset();
        engine.openGates();
        clock.advance(60'000);
    }

    // The song named `name` ("/music/<name>.mp3"); one object per name, so naming a song
    // twice queues the same song twice.
    TrackRef song(const QString& name) {
        auto& slot = songs[name];
        if (!slot) {
            auto t = std::make_shared<Track>();
            t->path = QStringLiteral("/music/%1.mp3").arg(name);
            t->title = name;
            t->duration = std::chrono::milliseconds(180'000);
            slot = t;
        }
        return slot;
    }
    // Songs from a text of names separated by spaces: "a b c".
    QList<TrackRef> list(const QString& names) {
        QList<TrackRef> out;
        for (const QString& n : names.split(u' ', Qt::SkipEmptyParts)) out << song(n);
        return out;
    }
    static QString names(const QList<TrackRef>& songs) {
        QStringList out;
        for (const auto& s : songs) out << s->title;
        return out.join(u' ');
    }

    // Starts an operation and runs the loop's pending turns (virtual time does not move).
    // True when the operation has ended.
    bool finish(QCoro::Task<> task) {
        auto done = launch(std::move(task));
        clock.advance(0);
        return *done;
    }
    // Starts an operation; the flag turns true when it ends without failing.
    std::shared_ptr<bool> launch(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        return done;
    }
    // Starts an operation; its answer appears in the returned slot when it ends.
    template <typename T>
    std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
            o->emplace(co_await std::move(t));
        }(std::move(task), out);
        return out;
    }
    // Starts an operation, runs the loop's pending turns and answers what it answered.
    template <typename T>
    std::optional<T> result(QCoro::Task<T> task) {
        auto out = launch(std::move(task));
        clock.advance(0);
        return *out;
    }

    // Plays "a b c ..." from `index` and clears the call log.
    void playing(const QString& namesText, int index, Player::PlayOptions options = {}) {
        ASSERT_EQ(result(player->playList(list(namesText), index, options)), true);
        engine.calls.clear();
    }

    ManualClock clock;
    FakeAudioEngine engine{clock};
    std::unique_ptr<Player> player;
    std::map<QString, TrackRef> songs;
};

}  // namespace orlun::testing
