/*
 * Sets up a complete desktop side for one test and lets the test drive it step by step on its own
 * thread. SetUp loads the settings and preferences from the in-memory store and readies the player
 * before it builds the adapter on them, but the adapter stays unstarted until the test calls
 * startDesk(), so host handlers and widgets can be put in place first. Progress comes from pumping
 * Qt events and, for the player, from the manual clock, which run() handles together. Host calls,
 * quits and exits collect in plain fields that the test reads afterwards.
 */
#pragma once
// The desktop adapter over a real Player (fake engine, virtual time), real
// settings and media library, on a channel hub whose host side is either
// recorded here or the real one.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <memory>

#include "core/channel_hub.h"
#include "core/clock.h"
#include "core/pref_store.h"
#include "library/media_library.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "desktop/desktop_adapter.h"
#include "desktop/pip_controller.h"
#include "support/wait_for.h"

namespace orlun::testing {

inline QByteArray pngBytes(QColor color) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits in real time, not on the manual clock. The condition is asked once more after the loop, so
// one that turns true in the last batch of events still counts.
template <typename F>
bool spinUntil(F done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Several passes, because handling one event may queue the next. Work that waits on real time may
// still be unfinished afterwards.
inline void pumpEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct HostCall {
    QString channel;
    QString method;
    QVariantMap args;
};

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        settings.load(store);
        test::waitFor(prefs.load(store));
        test::waitFor(player.setup(EqSettings::flat()));
        // Looks in covers at each request, so a test may add pictures after SetUp. An id without
        // an entry has no artwork.
        library.setArtworkSource([this](qint64 id, int) -> QCoro::Task<std::optional<QByteArray>> {
            co_return covers.contains(id) ? std::optional<QByteArray>(covers.value(id))
                                          : std::nullopt;
        });
        window.setGeometry(100, 80, 1000, 700);
        services.library = &library;
        services.player = &player;
        services.settings = &settings;
        services.pip = &pip;
        desk = std::make_unique<DesktopAdapter>(
            services,
            [this]() -> QCoro::Task<> {
                ++quits;
                co_return;
            },
            [this] { return systemDark; }, &hub, &window);
        desk->prefs = &prefs;
        desk->store = &store;
        desk->exitHook = [this] { ++exits; };
        desk->trayAvailable = [] { return true; };
    }
    void TearDown() override {
        engine.openGates();
        // The adapter goes while the player, hub and window it was given still exist, and events
        // it leaves behind are handled before those members are destroyed.
        desk.reset();
        pumpEvents();
        setEnglish(false);
    }

    // Records every call of the App to the host on `channel`, answering with
    // `answer`.
    void recordHost(const QString& channel,
                    std::function<QVariant(const QString&, const QVariantMap&)> answer = {}) {
        hub.setHostHandler(
            channel, &hostSide,
            [this, channel, answer](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                calls.push_back({channel, method, arg.toMap()});
                co_return answer ? answer(method, arg.toMap()) : QVariant(true);
            });
    }
    QList<HostCall> callsOf(const QString& method) const {
        QList<HostCall> out;
        for (const auto& c : calls)
            if (c.method == method) out << c;
        return out;
    }

    TrackRef song(qint64 id, const QString& title, const QString& artist = QStringLiteral("Band"),
                  const QString& album = QStringLiteral("Record")) {
        auto t = std::make_shared<Track>();
        t->id = id;
        t->path = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/tone.flac");
        t->title = title;
        t->artist = artist;
        t->album = album;
        t->duration = std::chrono::milliseconds(180'000);
        return t;
    }
    // Runs a player operation to its end: the player's timers run on the manual clock.
    template <typename T>
    void run(QCoro::Task<T> task) {
        // The flag is shared because the driver may still be suspended when the loop below gives
        // up. Task and flag are passed as parameters, which live in the coroutine's frame;
        // captures would die with the temporary lambda.
        auto done = std::make_shared<bool>(false);
        auto driver = [](QCoro::Task<T> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        for (int i = 0; i < 50 && !*done; ++i) {
            // Virtual time stands still here, so a task that needs a later moment uses up its 50
            // rounds and fails.
            clock.advance(0);
            pumpEvents();
        }
        // A failure returns from run() only; the calling test goes on.
        ASSERT_TRUE(*done);
        pumpEvents();
    }
    void play(const QList<TrackRef>& songs, int index = 0) { run(player.playList(songs, index)); }
    void startDesk() {
        test::waitFor(desk->start());
        pumpEvents();
    }

    MemoryPrefStore store;
    // Declaration order matters from here on: the engine takes the clock, the player takes both,
    // and prefs and pip take the hub's address.
    ManualClock clock;
    FakeAudioEngine engine{clock};
    Player player{engine, clock};
    AppSettings settings{clock};
    MediaLibrary library;
    ChannelHub hub;
    DesktopPrefs prefs{&hub};
    int hdrResends = 0;
    PipController pip{&player, &settings, &hub, [this] { ++hdrResends; }};
    QMainWindow window;
    AppServices services;
    QHash<qint64, QByteArray> covers;
    std::unique_ptr<DesktopAdapter> desk;
    QObject hostSide;
    QList<HostCall> calls;
    int quits = 0;
    int exits = 0;
    bool systemDark = false;  // the desktop's colour scheme
};

}  // namespace orlun::testing
