#pragma once
// The Sound page: the equaliser card (on/off, preset chips, the curve, ten band sliders,
// the preamplifier) and the side card (gapless playback, sleep timer, output). Everything
// goes through the settings and the player; the page follows both and ticks once a second
// while a sleep timer runs. Thread: main thread.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "settings/eq_settings.h"

class QLabel;

namespace orlun {

class AppSettings;
class BandSlider;
class ChipRow;
class DeskSwitch;
class EqCurve;
class DesktopSoloudEngine;
class Player;
class PreampSlider;
class SmallButtonLike;

class SoundView : public QWidget {
    Q_OBJECT
public:
    explicit SoundView(double width, QWidget* parent = nullptr);

    // Widths of the cards for an available width: equaliser card, side card, side by side.
    struct Layout {
        double eqWidth;
        double sideWidth;
        bool wide;
    };
    static Layout layoutFor(double width);

    // Band labels "31" … "16k".
    static const QStringList& bandLabels();
    // The sleep timer's short state and status text.
    static QString sleepShort(bool endOfTrack, std::optional<qint64> sleepAt,
                              std::optional<std::chrono::milliseconds> sleepFor);
    static QString sleepStatus(bool endOfTrack, std::optional<qint64> sleepAt,
                               std::optional<std::chrono::milliseconds> sleepFor, qint64 nowMs);
    // The entries of the sleep timer's menu, in order.
    static QStringList sleepMenuLabels();

    // The operations of the page's controls.
    void apply(const EqSettings& eq, const std::optional<QString>& preset = std::nullopt);
    void setBand(int index, double gain);
    void usePreset(const EqPreset& preset);
    void setPreamp(double db);
    void setGapless(bool on);
    void chooseSleep(int entry);  // index into sleepMenuLabels()
    void turnOn();
    QCoro::Task<> savePreset();
    QCoro::Task<> renamePreset(QString name);
    QCoro::Task<> updatePreset(QString name);
    QCoro::Task<> deletePreset(QString name);

    // The widgets (tests).
    ChipRow* chips() const noexcept { return _chips; }
    QList<BandSlider*> bands() const noexcept { return _bands; }
    QLabel* preampValue() const noexcept { return _preampValue; }
    QLabel* sleepStatusLabel() const noexcept { return _sleepStatus; }
    SmallButtonLike* sleepButton() const noexcept { return _sleepButton; }

    // Tests replace the questions.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString button, QString initial)> askName;
    std::function<QCoro::Task<bool>(QString title, QString body, QString action, bool danger)> confirm;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayoutCards();
    void presetMenu(const QString& name, QPointF globalPos);

    QPointer<AppSettings> _settings;
    QPointer<Player> _player;
    DesktopSoloudEngine* _engine = nullptr;
    QTimer _tick;
    QWidget* _content = nullptr;
    QWidget* _eqCard = nullptr;
    QWidget* _sideCard = nullptr;
    QWidget* _dimmed = nullptr;
    DeskSwitch* _eqSwitch = nullptr;
    ChipRow* _chips = nullptr;
    EqCurve* _curve = nullptr;
    QList<BandSlider*> _bands;
    PreampSlider* _preamp = nullptr;
    QLabel* _preampValue = nullptr;
    DeskSwitch* _gapless = nullptr;
    QLabel* _sleepStatus = nullptr;
    SmallButtonLike* _sleepButton = nullptr;
};

}  // namespace orlun
