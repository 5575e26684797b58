#pragma once
// The engine adapter over the fake package, in virtual time: the package's engine clock and
// the manual clock of the watchdog move together through advance().

#include <gtest/gtest.h>

#include <variant>

#include "audio/test_wait.h"
#include "core/async.h"
#include "core/clock.h"
#include "engine_fake_package.h"
#include "playback/soloud_engine.h"
#include "settings/l10n.h"

namespace orlun::testing {

using namespace std::chrono_literals;

template <typename Engine = SoloudEngine>
class EngineFixtureOf : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(false);
        QObject::connect(&engine, &AudioEngine::events, [this](const EngineEvent& e) { events.push_back(e); });
        finish(engine.init());
        package.calls.clear();
    }
    void TearDown() override {
        while (package.waitingLoads() > 0) {
            std::set<QString> gates = package.gated;
            for (const QString& g : gates) package.openGate(g);
            if (gates.empty()) break;
        }
        settle();
    }

    static std::vector<EngineTrack> tracks(int count) {
        std::vector<EngineTrack> out;
        for (int i = 0; i < count; ++i) out.push_back({path(i)});
        return out;
    }
    static QString path(int i) { return QStringLiteral("/m/%1.flac").arg(i); }

    // Starts an operation without waiting and lets the loop run.
    template <typename T>
    void start(QCoro::Task<T> task) {
        startDetached(std::move(task));
        settle();
    }
    // Moves both clocks by ms.
    void advance(qint64 ms) {
        package.now += std::chrono::milliseconds(ms);
        clock.advance(ms);
        settle();
    }
    // End of the current voice as the package reports it.
    void endCurrent() {
        const auto h = package.voiceOf(path(*engine.currentIndex()));
        ASSERT_NE(h, 0u);
        package.endVoice(h);
        settle();
    }
    QStringList eventTexts() const {
        QStringList out;
        for (const auto& e : events) {
            if (auto* t = std::get_if<TrackAdvanced>(&e))
                out << QStringLiteral("advanced %1 %2").arg(t->index).arg(t->isAuto ? "auto" : "asked");
            else if (std::holds_alternative<QueueEnded>(e))
                out << QStringLiteral("ended");
            else
                out << QStringLiteral("error %1").arg(std::get<EngineError>(e).message);
        }
        return out;
    }
    static qint64 ms(audio::AudioPackage::Duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }

    ManualClock clock;
    FakePackage package;
    Engine engine{package, clock};
    std::vector<EngineEvent> events;
};

using EngineFixture = EngineFixtureOf<>;

}  // namespace orlun::testing
