#pragma once
// SpinTurntable: the interactive record player of the desktop. It shows a Turntable for the
// player's current song and turns a drag on the record into a seek (one turn is 10 s, shown
// in a badge over the record) or a scratch of the sound through the engine's scratch voice
// (one turn moves 1.8 s; on release playback returns to where the drag began). The player
// pauses under the hand and resumes on release; a song change during a drag ends it without
// seeking. A secondary click opens the player menu (style, running animal, design page,
// spin mode).
//
// Like the Turntable it is larger than its square (the drawing reaches beyond it); the
// creator places the square with placeSquare(). Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/turntables/spin_drag.h"
#include "ui/turntables/turntable.h"

namespace orlun {

class AppSettings;
class AudioEngine;
class ChannelHub;
class DeskNav;
class MediaLibrary;
class Player;
class SeekBadge;

struct SpinTurntableServices {
    Player* player = nullptr;        // required
    AudioEngine* engine = nullptr;   // required: the player's engine (its scratch voice)
    AppSettings* settings = nullptr; // required
    DeskNav* nav = nullptr;          // required
    // The recorded sample rate of a song by id, none when unknown. Required.
    std::function<std::optional<int>(qint64 songId)> sampleRateOf;
    MediaLibrary* library = nullptr; // may be null: the default artwork shows
    ChannelHub* hub = nullptr;       // may be null: HDR requests go nowhere
};

struct SpinTurntableIntro {
    bool earlyIntro = false;             // the turntable's hideDisc
    std::optional<bool> discHidden;      // the turntable's lidOpen
    std::optional<DiscIntroDrop> drop;   // drawn above the record
    bool introRunning = false;           // the modern display's loading text
};

class SpinTurntable : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultSampleRate = 44100;

    // Throws std::invalid_argument when a required service is missing. `frames` must
    // outlive the view.
    SpinTurntable(SpinTurntableServices services, double size, PlayerLook look,
                  SpinTurntableIntro intro, FrameClock& frames, QWidget* parent = nullptr);
    ~SpinTurntable() override;

    void setInputs(double size, PlayerLook look, SpinTurntableIntro intro);
    void placeSquare(QPointF topLeft);
    // Cuts the drawing and the view off right of `x` (square coordinates), besides the
    // modern player's own cut at its body's width; none keeps the whole drawing.
    void setRightCut(std::optional<double> x);
    QRectF squareRect() const;

    double k() const noexcept { return _size / 400; }
    QPointF centre() const noexcept { return QPointF(180, 206) * k(); }
    // Whether a point (square coordinates) lies on the record.
    bool onDisc(QPointF point) const noexcept;

    // The gesture steps, in square coordinates (mouse events call them).
    void dragStart(QPointF point);
    void dragUpdate(QPointF point);
    QCoro::Task<> dragEnd();
    void openMenu(QPoint globalPos);

    const SpinDrag& drag() const noexcept { return _drag; }
    Turntable& turntable() const noexcept { return *_tt; }
    SeekBadge& badge() const noexcept { return *_badge; }
    qint64 targetMs() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void onPlayerChanged();
    void updateBadge();
    TurntableConfig configNow() const;

    SpinTurntableServices _s;
    double _size;
    PlayerLook _look;
    SpinTurntableIntro _intro;
    SpinDrag _drag;
    bool _ending = false;
    QPointF _squareTopLeft;
    std::optional<double> _rightCut;
    Turntable* _tt;
    SeekBadge* _badge;
};

}  // namespace orlun
