#pragma once
// AnimalPicker: chooses the animal of the player: none, a random animal for every song, or
// one of the eight kinds. A dark preview stage shows the chosen animal running (the blocked
// symbol for none, the song's pick under a shuffle symbol for random) and cross-fades when
// the choice changes; under it one card per option, in 5 columns from 520 px on, else 4.
// Tapping a card reports its id through onChanged (the selected card too); the picker keeps
// no choice of its own: the owner stores it and hands a new configuration back.
// Thread: main thread. Nothing throws beyond allocation.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/frame_clock.h"
#include "widgets/ink_ripple.h"
#include "widgets/text_style.h"

class QLabel;

namespace orlun {

class AnimalView;

struct AnimalPickerConfig {
    QColor selectedColor;                // fill tint and outline of the selected card
    std::optional<QString> shownAnimal;  // the player's animal now, previewed for "random"
    QString value;                       // "", "random" or a kind id (as stored)
    std::function<void(const QString& id)> onChanged;
    QColor animalColor;                  // body colour of the preview animal
    QColor textColor;                    // labels; base of the unselected cards
    TextStyle labelStyle;
    double previewHeight = 160;
    double previewMaxWidth = 420;
};

class AnimalPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double gap = 8;          // between preview and cards, between columns
    static constexpr double rowGap = 6;
    static constexpr double cardHeight = 40;
    static constexpr qint64 fadeMs = 180;     // preview cross-fade
    static constexpr qint64 outlineMs = 200;  // selection outline change

    struct Option {
        QString id;
        QString label;  // through tr
    };

    explicit AnimalPicker(AnimalPickerConfig config, QWidget* parent = nullptr);
    ~AnimalPicker() override;

    // A new configuration (the owner rebuilt): selection and preview follow, animated.
    void setConfig(AnimalPickerConfig config);
    const AnimalPickerConfig& config() const noexcept { return _c; }

    // None, random, then the kinds in table order.
    static QList<Option> options();
    // "" and "random" unchanged; any other id as the kind lookup resolves it.
    static QString norm(const QString& id);
    static int columnsFor(double width) noexcept;
    static double cardWidthFor(double width) noexcept;
    // The animal the preview runs for a shown choice (none for the empty one).
    static std::optional<QString> previewAnimal(const QString& shown,
                                                const std::optional<QString>& shownAnimal);

    QString shown() const { return norm(_c.value); }
    int selectedIndex() const;
    // Calls onChanged with `id`.
    void tap(const QString& id);

    QRectF previewRect() const;
    QRectF cardRect(int index) const;
    // The animal running in the preview now (none while the blocked symbol shows).
    AnimalView* previewView() const noexcept;
    bool shuffleShown() const noexcept;
    // The identity of the preview content: "" for none, else shown + "/" + animal.
    const QString& contentKey() const noexcept { return _key; }
    bool fading() const noexcept { return _fadeSub != 0; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showContent();
    void placeStage();
    void startAnimation();
    void onTick(qint64 nowMs);
    void finishFade();
    int cardAt(QPointF point) const;
    double fadeT() const;
    double outlineT() const;

    AnimalPickerConfig _c;
    QWidget* _stage;
    QLabel* _shuffle;
    QPointer<AnimalView> _view;
    QPointer<AnimalView> _leaving;  // the old animal while it fades out
    QString _key;
    bool _blockedLeaving = false;   // the blocked symbol fades out
    FrameClock& _frames;
    FrameClock::Id _fadeSub = 0;
    std::optional<qint64> _fadeStart;
    std::optional<qint64> _outlineStart;
    qint64 _now = 0;
    int _previousSelected = -1;
    int _pressed = -1;
    InkRipple _ripple;
    int _rippleCard = -1;
};

}  // namespace orlun
