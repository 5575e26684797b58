#pragma once
// ShuffleBtn: the band's shuffle toggle. Shows the player's shuffled flag (in the button
// colour, or the accent, while on) and turns it over on a click. Thread: main thread.

#include "ui/band/band_icon.h"

namespace orlun {

class AppSettings;
class Player;

class ShuffleBtn : public BandIcon {
    Q_OBJECT
public:
    // `player` and `settings` must outlive the button.
    ShuffleBtn(Player& player, AppSettings& settings, double size, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    Player& _player;
    AppSettings& _settings;
    bool _shown = false;
};

}  // namespace orlun
