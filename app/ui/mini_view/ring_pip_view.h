#pragma once
// RingPipView: the mini view's player for the jacket kind: a ring of spectrum spokes over
// the player's spectrum with the running animal inside, in the colour of the glow (or the
// theme's blue without one). The shown animal comes from the settings; without one chosen,
// the fallback animal the mini view drew runs. It follows the player and the settings.
// Thread: main thread.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace orlun {

class AppSettings;
class ChannelHub;
class EffectBar;
class Player;
class RingAnimal;

class RingPipView : public QWidget {
    Q_OBJECT
public:
    // Padding around the ring, in design units of the 400 by 400 box.
    static constexpr double padding = 20;

    // `player` and `settings` are required (std::invalid_argument when null); `hub` (the
    // brightness channel of the spokes) may be null.
    RingPipView(QString fallbackAnimal, Player* player, AppSettings* settings, bool dark,
                ChannelHub* hub, QWidget* parent = nullptr);
    ~RingPipView() override;

    void setDark(bool dark);

    // One of the eight animal kind ids, drawn uniformly from a fresh random source.
    static QString randomAnimal();
    // The colour of the ring's animal: the glow colour mixed 45 % towards white, else the
    // theme's blue. noexcept.
    static QColor ringColor(std::optional<QColor> glow, bool dark) noexcept;
    // The animal's radius for the shorter side of the padded space. noexcept.
    static double animalRadius(double shorterSide) noexcept { return (shorterSide / 2 - 6) * 0.55; }

    QString animal() const;
    EffectBar* effectBar() const noexcept { return _bar; }
    RingAnimal* ringAnimal() const noexcept { return _animal; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();

    QString _fallback;
    QPointer<Player> _player;
    QPointer<AppSettings> _settings;
    bool _dark;
    EffectBar* _bar;
    RingAnimal* _animal;
};

}  // namespace orlun
