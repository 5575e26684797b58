#pragma once
// RepeatBtn: the band's repeat mode (off, all, one); a click steps to the next mode. Modes
// other than off show in the button colour, or the accent. Thread: main thread.

#include "ui/band/band_icon.h"

namespace orlun {

class AppSettings;
class Player;

class RepeatBtn : public BandIcon {
    Q_OBJECT
public:
    // `player` and `settings` must outlive the button.
    RepeatBtn(Player& player, AppSettings& settings, double size, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    Player& _player;
    AppSettings& _settings;
};

}  // namespace orlun
