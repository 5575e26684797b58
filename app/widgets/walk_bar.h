#pragma once
// A progress bar with an animal walking along it, for screens below the area that draws the
// animals: the composition root hands them a maker, as it hands the welcome flow its row of
// running animals. Thread: main thread.

#include <QWidget>
#include <functional>
#include <optional>

namespace orlun {

class WalkBar : public QWidget {
public:
    using QWidget::QWidget;
    // The completed share, 0 to 1; none: the walker crosses the bar again and again.
    virtual void setProgress(std::optional<double> progress) = 0;
    virtual std::optional<double> progress() const = 0;
};
// Makes a bar `width` × `height` px without a progress value.
using WalkBarMaker = std::function<WalkBar*(double width, double height, QWidget* parent)>;

}  // namespace orlun
