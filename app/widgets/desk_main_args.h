#pragma once
// What the window frame makes a section's view with, and the factory that makes it. The
// composition root registers one factory per section with the frame. Thread: main thread.

#include <functional>

#include "widgets/desk_nav.h"

class QWidget;

namespace orlun {

struct DeskMainArgs {
    DeskPlace place;
    bool searching = false;
    double mainWidth = 0;
    double windowWidth = 0;
};
using DeskViewFactory = std::function<QWidget*(const DeskMainArgs& args, QWidget* parent)>;

}  // namespace orlun
