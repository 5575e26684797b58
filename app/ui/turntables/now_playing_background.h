#pragma once
// NowPlayingBackground: the background behind the now-playing views: the palette's
// vertical gradient with two soft elliptical glows for the theme. Fills what its parent
// gives it. BgPainter is the drawing as a value. Thread: main thread.

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace orlun {

struct BgPainter {
    bool dark = true;
    bool operator==(const BgPainter&) const = default;
    void paint(QPainter& painter, QSizeF size) const;
};

class NowPlayingBackground : public QWidget {
    Q_OBJECT
public:
    explicit NowPlayingBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orlun
