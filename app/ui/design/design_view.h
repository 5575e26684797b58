#pragma once
// DesignView: the "Player design" page. A live, playable preview of the record player (a
// full spin turntable: it can be dragged and has the player menu) beside or above the
// settings column: the player kind tiles and the kind's colour and glow rows, the glow and
// button colour swatches, and the running animal with its picker and its place on the
// record. Every control writes its setting at once; the page follows the settings' changes
// (the preview, the tiles and the rows show the new values). From 900 px on the preview
// stands left of the settings, else above them. Thread: main thread.

#include <QPointer>
#include <QWidget>

#include "settings/setting_enums.h"
#include "ui/animal_view/animal_picker.h"
#include "ui/design/animal_placer.h"
#include "ui/nowplaying/player_look.h"
#include "ui/turntables/spin_turntable.h"
#include "widgets/desk_width_follower.h"

class QScrollArea;
class QVBoxLayout;

namespace orlun {

class PlayerThumb;

class DesignView : public QWidget, public DeskWidthFollower {
    Q_OBJECT
public:
    static constexpr double wideFrom = 900;
    static constexpr double previewCardWidth = 300;
    static constexpr double settingsMaxWidth = 720;
    static constexpr double previewSize = 230;
    static constexpr double placerSize = 110;

    // Throws std::invalid_argument when a required service is missing (those the preview
    // turntable needs; the library may be null).
    DesignView(SpinTurntableServices services, double width, QWidget* parent = nullptr);
    ~DesignView() override;

    void followWidths(double mainWidth, double windowWidth) override;

    bool wide() const noexcept { return _width >= wideFrom; }
    SpinTurntable* preview() const noexcept { return _preview; }
    QWidget* previewCard() const noexcept { return _previewCard; }
    QWidget* settingsColumn() const noexcept { return _column; }
    // The kind tiles and the kind's detail rows as built now.
    QList<PlayerThumb*> kindTiles() const;
    QWidget* details() const noexcept { return _details; }
    QWidget* swatchRows() const noexcept { return _swatches; }
    AnimalPicker* picker() const noexcept { return _picker; }
    // Shown only while an animal (or random) is chosen.
    AnimalPlacer* placer() const noexcept { return _placer; }

    // The animal colour: the glow colour when it is a real colour, else 0xFF7FD6FF.
    static QColor animalColorOf(const AppSettings& settings);

private:
    void build();
    void buildPlayerCard(QVBoxLayout* into);
    void buildAnimalCard(QVBoxLayout* into);
    QWidget* makeKindRow();
    QWidget* makeDetails();
    QWidget* makeSwatchRows();
    void refresh();
    void refreshPlacer();
    void placePreview();
    QString rowsKey() const;
    bool dark() const;

    SpinTurntableServices _s;
    double _width;
    QScrollArea* _scroll = nullptr;
    QWidget* _previewCard = nullptr;
    QWidget* _previewBox = nullptr;
    QPointer<SpinTurntable> _preview;
    QWidget* _column = nullptr;
    QVBoxLayout* _playerContent = nullptr;
    QVBoxLayout* _swatchContent = nullptr;
    QVBoxLayout* _animalContent = nullptr;
    QPointer<QWidget> _kindRow;
    QPointer<QWidget> _details;
    QPointer<QWidget> _swatches;
    QPointer<AnimalPicker> _picker;
    QPointer<AnimalPlacer> _placer;
    QPointer<QWidget> _placerRow;
    QPointer<QWidget> _placerSlot;
    QString _rowsKey;
    PlayerLook _look;
};

}  // namespace orlun
