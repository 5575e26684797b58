#pragma once
// The on/off switch of the desktop screens: a 36 x 20 pill with a round knob, the accent
// colour when on. A click flips it and calls the change callback with the new value.
// Thread: main thread.

#include <QAbstractButton>
#include <functional>

namespace orlun {

class DeskSwitch : public QAbstractButton {
    Q_OBJECT
public:
    DeskSwitch(bool on, std::function<void(bool)> onChange, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const noexcept { return isChecked(); }
    QSize sizeHint() const override { return {40, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> _onChange;
};

}  // namespace orlun
