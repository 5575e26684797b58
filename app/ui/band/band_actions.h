#pragma once
// BandActions: what the play band's tool buttons ask of the shell, in the order the tools
// show them. Value; main thread.

#include <functional>

namespace orlun {

struct BandActions {
    std::function<void()> lyrics;     // toggle the right panel's lyrics pane
    std::function<void()> queue;      // toggle the right panel's queue pane
    std::function<void()> miniPlayer; // enter the mini player
    std::function<void()> largeView;  // open the large now-playing view
    std::function<void()> barSize;    // collapse the full band, or restore it

    // Whether every action is set.
    bool complete() const noexcept {
        return lyrics && queue && miniPlayer && largeView && barSize;
    }
};

}  // namespace orlun
