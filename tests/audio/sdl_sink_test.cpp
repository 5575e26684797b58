#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/mixer.h"
#include "audio/sdl_sink.h"

namespace orlun::audio {
namespace {

// With no usable sound device the output falls back to SDL's dummy driver, so the program
// still starts. (Only the opening is checked: the dummy driver runs on wall-clock time.)
TEST(SdlSink, FallsBackToTheDummyDriverWithoutADevice) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Mixer mixer;
    SdlSink sink;
    sink.open(mixer);
    EXPECT_EQ(sink.driver(), QStringLiteral("dummy"));
    EXPECT_NO_THROW(sink.start());
    sink.close();
    EXPECT_TRUE(sink.driver().isEmpty());
    if (before)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace orlun::audio
