#pragma once
// A main-area view that follows the window's width after it is made. The shell makes a view
// with the widths of the moment (often before the window has its final size) and hands it
// the main area's and the window's width again at every layout; views that lay out by the
// window's width (the song tables' columns) implement this. Thread: main thread.

namespace orlun {

class DeskWidthFollower {
public:
    virtual ~DeskWidthFollower() = default;
    // Called at every layout of the shell; the view acts only when a width changed.
    virtual void followWidths(double mainWidth, double windowWidth) = 0;
};

}  // namespace orlun
