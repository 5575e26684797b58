#pragma once
// A widget showing one song's cover at a fixed side (the album cover and the artist portrait
// of their screens), with an optional drop shadow. Thread: main thread.

#include <QWidget>
#include <optional>

#include "library/track.h"
#include "ui/library/cover_art.h"

namespace orlun {

class CoverBox : public QWidget {
    Q_OBJECT
public:
    CoverBox(std::optional<Track> track, double side, CoverLook look, QWidget* parent = nullptr);
    double side() const noexcept { return _side; }
    const CoverLook& look() const noexcept { return _look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Track> _track;
    double _side;
    CoverLook _look;
    CoverArt* _art;
};

}  // namespace orlun
