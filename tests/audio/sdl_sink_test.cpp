#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "audio/mixer.h"
#include "audio/sdl_sink.h"
#include "core/errors.h"

namespace orlun::audio {
namespace {

// Sets SDL's driver choice for one test and puts the former value back.
class DriverChoice {
public:
    DriverChoice() {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        if (before) _saved = before;
    }
    ~DriverChoice() {
        if (_saved)
            ::setenv("SDL_AUDIODRIVER", _saved->c_str(), 1);
        else
            ::unsetenv("SDL_AUDIODRIVER");
    }
    void set(const char* driver) { ::setenv("SDL_AUDIODRIVER", driver, 1); }

private:
    std::optional<std::string> _saved;
};

// With no usable sound device the output falls back to SDL's dummy driver, so the program
// still starts; every start() tries the device again and reports its failure while the
// fallback keeps running, and a device that appears later is taken up. (Only opening and
// starting are checked: the dummy driver runs on wall-clock time.)
TEST(SdlSink, FallbackKeepsRunningReportsTheDeviceAndTakesItUpLater) {
    DriverChoice driver;
    driver.set("no-such-driver");
    Mixer mixer;
    SdlSink sink;
    sink.open(mixer);
    EXPECT_EQ(sink.driver(), QStringLiteral("dummy"));
    EXPECT_TRUE(sink.isFallback());
    EXPECT_FALSE(sink.deviceError().isEmpty());
    EXPECT_THROW(sink.start(), PlatformError);
    EXPECT_TRUE(sink.isFallback()) << "the fallback still runs after a failed start";
    EXPECT_EQ(sink.driver(), QStringLiteral("dummy"));

    driver.set("dummy");  // now a driver opens on its own: the "device" has appeared
    EXPECT_NO_THROW(sink.start());
    EXPECT_FALSE(sink.isFallback());
    EXPECT_TRUE(sink.deviceError().isEmpty());
    EXPECT_NO_THROW(sink.start());
    sink.close();
    EXPECT_TRUE(sink.driver().isEmpty());
}

}  // namespace
}  // namespace orlun::audio
