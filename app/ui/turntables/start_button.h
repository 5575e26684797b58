#pragma once
// StartButton: the invisible tap target over a player's start switch: the body draws the
// switch; the button only takes the tap, keyboard focus (Space or Enter) and shows a focus
// ring. Announced to accessibility as a button with its text. Thread: main thread.

#include <QAbstractButton>

namespace orlun {

class StartButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StartButton(QWidget* parent = nullptr);
    // "Pause" while playing, else "Play" (localised); sets text and accessible name.
    void setPlaying(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace orlun
