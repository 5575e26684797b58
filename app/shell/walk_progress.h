#pragma once
// A progress bar in which an animal walks from left to right over a thin baseline, leaving
// paw prints that fade behind it. With a progress value the walker eases toward it (12 % of
// the gap per frame; a lower value is shown at once); without one it crosses the bar every
// five seconds, again and again. The walker is the running sprite of the chosen animal
// (the "animal" setting resolved to a kind: a stored "dog" is the shiba, "random" the
// song's pick, anything else the cat), drawn as a silhouette in the glow colour. Its
// frames are the kind's gallop cycle drawn by our animal painter at first use; a frame
// that cannot be made leaves the sprite box empty. Frames tick on the shared FrameClock
// and only while the AnimationGate allows. Thread: main thread.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/walk_bar.h"

namespace orlun {

class AppSettings;
class FrameClock;

// The kind id of the animal the bar shows for these settings: the kind that the "animal"
// setting names ("dog" reads as "shiba"), the song's pick for "random", the cat for no
// settings, an empty setting or a name that is no kind.
QString walkAnimalOf(const AppSettings* settings);

// The running sprite of an animal kind: how many frames, and frame width ÷ frame height.
struct WalkSprite {
    int frames = 12;
    double aspect = 1.9;
};
WalkSprite walkSpriteOf(const QString& animal);
// "assets/animals/cat/run_3.png": the name of a frame of a kind (an id of the kind table).
QString walkFramePath(const QString& kindId, int frame);
// Frame `frame` of a kind's running sprite: its gallop cycle at that share, drawn in white
// on transparent, `height` px high and as wide as the sprite's aspect asks. Kept in a small
// cache. Null for a frame number outside the sprite.
QImage walkRunFrame(const QString& kindId, int frame, int height = 96);

// The sizes of a bar w × h for an animal.
struct WalkLayout {
    double spriteHeight = 0;  // s
    double spriteWidth = 0;   // k
    double travel = 1;        // w − k, at least 1
    double step = 7;          // distance between prints
    double unit = 1.4;        // u, the size unit of a print
    double baseline = 0;      // y of the baseline
    double rowEven = 0;       // y of the prints counted 0, 2, 4 …
    double rowOdd = 0;        // y of the prints counted 1, 3, 5 …
};
WalkLayout walkLayout(double width, double height, const QString& animal);

// The walker's next position as a share of its travel, from the shown one and the time
// since the ticker started.
double walkPosition(std::optional<double> progress, double shown, double seconds);
// The sprite frame at `seconds` (12 per second, looping) and the bob (−1..1).
int walkFrame(double seconds, int frames);
double walkBob(double seconds);

// One paw print: its pad centre and opacity (0..1).
struct WalkPrint {
    QPointF at;
    double alpha = 0;
};
// The prints of a trail ending at `trailEnd` in a box `width` wide, for a bar `height` high.
QList<WalkPrint> walkPrints(double trailEnd, double width, double height);

class WalkProgress : public WalkBar {
    Q_OBJECT
public:
    WalkProgress(double width, double height, std::optional<double> progress,
                 QWidget* parent = nullptr);
    ~WalkProgress() override;

    void setBarSize(double width, double height);
    void setProgress(std::optional<double> progress) override;
    std::optional<double> progress() const noexcept override { return _progress; }

    // The walker's position as a share of its travel, the time since the ticker started and
    // the frame shown (tests).
    double shownPosition() const noexcept { return _shown; }
    qint64 elapsedMs() const noexcept { return _elapsedMs; }
    int frame() const;
    bool ticking() const noexcept { return _sub != 0; }
    // The kind shown (see walkAnimalOf) and the colour in use (the glow colour, else the
    // accent).
    QString animal() const;
    QColor color() const;

    // Makes frame n of a kind's sprite; the default is walkRunFrame. Tests replace it.
    using FrameSource = std::function<QImage(const QString& kindId, int frame)>;
    static FrameSource& frameSource();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startTicker();
    void stopTicker();
    void onTick(qint64 nowMs);
    QImage frameImage(const QString& kindId, int frame);

    double _width;
    double _height;
    std::optional<double> _progress;
    double _shown = 0;
    qint64 _elapsedMs = 0;
    std::optional<qint64> _startMs;
    FrameClock* _frames = nullptr;
    quint64 _sub = 0;
    QHash<QString, QImage> _loaded;
};

}  // namespace orlun
