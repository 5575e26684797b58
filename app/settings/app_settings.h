#pragma once
// The application's store of user settings: theme, language, equaliser and its presets, the
// now-playing player's looks, the animal on the record, the mini view, keep-screen, gapless
// playback, how a spun record behaves and a few start-up facts. Each setting lives under one
// key of the preferences store; every setter sets the value, writes its key and emits
// changed() once. The equaliser alone is written 400 ms after the last change.
//
// Thread: main thread only. The store passed to load() must outlive this object.

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/clock.h"
#include "core/observable.h"
#include "settings/eq_settings.h"
#include "settings/l10n.h"
#include "settings/setting_enums.h"

namespace orlun {

class PrefStore;

// Colour codes of "glowColor" and "btnColor": a positive value is ARGB; these are special.
inline constexpr qint64 colorCodeNone = 0;     // the theme's own colour
inline constexpr qint64 colorCodeRandom = -1;  // drawn at random by the views
inline constexpr qint64 colorCodeAuto = -2;    // chosen automatically by the views

// The animal kind ids that "animal" may hold, in their order.
const QStringList& animalKindIds();
// "animal" values besides a kind id.
inline const QString animalNone;  // the empty string: no animal
inline const QString animalRandom = QStringLiteral("random");

class AppSettings : public Observable {
    Q_OBJECT
public:
    // Every setting at its default; the ring empty until load. The equaliser save timer runs
    // on `clock`.
    explicit AppSettings(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~AppSettings() override;

    // Reads every key (older forms included) from `store` and keeps it for the writes. Writes
    // back "animal" when missing and removes the obsolete "stickers". Emits nothing.
    // Called once, before the object is handed to anyone. Never throws.
    void load(PrefStore& store);
    bool isLoaded() const noexcept { return _store != nullptr; }

    // ---- settings ----
    ThemeMode themeMode() const noexcept { return _themeMode; }
    AppLang lang() const noexcept { return _lang; }
    PlayerKind npKind() const noexcept { return _npKind; }
    bool stdGlow() const noexcept { return _stdGlow; }
    qint64 glowColorCode() const noexcept { return _glowColor; }
    qint64 btnColorCode() const noexcept { return _btnColor; }
    // The colour of the code; nullopt for colorCodeNone, colorCodeRandom and colorCodeAuto.
    std::optional<QColor> glowColor() const;
    std::optional<QColor> btnColor() const;
    // The same as btnColor(), whatever the theme.
    std::optional<QColor> btnColorOn(bool dark) const;
    // A kind id, animalRandom or animalNone.
    const QString& animal() const noexcept { return _animal; }
    double animalAngle() const noexcept { return _animalAngle; }  // radians
    ModernBody modernBody() const noexcept { return _modernBody; }
    StdBody stdBody() const noexcept { return _stdBody; }
    LcdColor lcdColor() const noexcept { return _lcdColor; }
    WoodColor woodColor() const noexcept { return _woodColor; }
    DjFinish djFinish() const noexcept { return _djFinish; }
    bool djGlow() const noexcept { return _djGlow; }
    // The kinds whose ring is on, in set order.
    const QList<PlayerKind>& ringKinds() const noexcept { return _ringKinds; }
    PlayerKind miniKind() const noexcept { return _miniKind; }
    bool miniSame() const noexcept { return _miniSame; }
    std::optional<StdBody> miniStd() const noexcept { return _miniStd; }
    std::optional<ModernBody> miniModern() const noexcept { return _miniModern; }
    std::optional<LcdColor> miniLcd() const noexcept { return _miniLcd; }
    std::optional<WoodColor> miniWood() const noexcept { return _miniWood; }
    std::optional<DjFinish> miniDj() const noexcept { return _miniDj; }
    bool miniZoom() const noexcept { return _miniZoom; }
    bool pipAuto() const noexcept { return _pipAuto; }
    KeepScreen keepScreen() const noexcept { return _keepScreen; }
    const QSet<QString>& excludedFolders() const noexcept { return _excludedFolders; }
    bool importChosen() const noexcept { return _importChosen; }
    bool gapless() const noexcept { return _gapless; }
    SpinMode spinMode() const noexcept { return _spinMode; }

    // The animal picked for the current song while animal() is "random"; never stored.
    const std::optional<QString>& trackAnimal() const noexcept { return _trackAnimal; }
    // The animal to draw: nullopt for none; for "random" the pick, or "cat" before any pick.
    std::optional<QString> shownAnimal() const;

    // Setters: set, write the key, emit changed(). Throw StateError before load().
    void setThemeMode(ThemeMode mode);
    void setLang(AppLang lang);
    void setNpKind(PlayerKind kind);
    void setStdGlow(bool on);
    void setGlowColor(qint64 code);
    void setBtnColor(qint64 code);
    void setModernBody(ModernBody body);
    void setStdBody(StdBody body);
    void setLcdColor(LcdColor color);
    void setWoodColor(WoodColor color);
    void setDjFinish(DjFinish finish);
    void setDjGlow(bool on);
    void setKeepScreen(KeepScreen mode);
    // true -> playing, false -> off.
    void setKeepScreenOn(bool on);
    // Stores true.
    void setImportChosen();
    void setGapless(bool on);
    void setSpinMode(SpinMode mode);
    // Moves `kind` to the end of the ring when on, drops it when off; stores the ring.
    void setRing(PlayerKind kind, bool on);
    // Sets and stores "animal"; for "random" picks a track animal.
    void setAnimal(const QString& animal);
    // Sets the angle and emits; stores it only when `save` (a drag stores once at its end).
    void setAnimalAngle(double radians, bool save = true);
    // Picks a track animal other than the present one, uniformly at random, and emits.
    // Needs no store.
    void pickTrackAnimal();

    // ---- equaliser ----
    const EqSettings& eq() const noexcept { return _eq; }
    // The chosen preset's name; empty when none is chosen.
    const QString& eqPreset() const noexcept { return _eqPreset; }
    // The gains of the "カスタム" preset, once known.
    const std::optional<QList<double>>& eqCustom() const noexcept { return _eqCustom; }
    // The user's presets in creation order.
    const QList<EqPreset>& eqPresets() const noexcept { return _eqPresets; }

    // The one entry for every change of the equaliser: sets eq (and the chosen preset when
    // given), copies the gains to the custom gains while "カスタム" is chosen, emits, and
    // (re)starts the 400 ms timer that writes "eq", "eqPreset" and "eqCustom". Never throws.
    void setEq(const EqSettings& eq, const std::optional<QString>& preset = std::nullopt);
    // Writes a pending timed equaliser save now (for the end of the process).
    void flushEq();
    bool eqSavePending() const noexcept { return _eqTimer.isActive(); }

    // Adds a user preset with the present gains under uniqueEqName(name), chooses it and
    // answers the name used.
    QString saveEqPreset(const QString& name);
    // Puts the present gains into every user preset named `name` and chooses it; false when
    // there is none.
    bool updateEqPreset(const QString& name);
    // Renames every user preset named `oldName` to uniqueEqName(newName, except oldName);
    // nullopt when there is no such preset or newName is blank.
    std::optional<QString> renameEqPreset(const QString& oldName, const QString& newName);
    // Removes every user preset named `name`; the chosen name stays as it was.
    void deleteEqPreset(const QString& name);
    // See eq_names.h; over the user presets.
    QString uniqueEqName(const QString& name,
                         const std::optional<QString>& except = std::nullopt) const;

    // Milliseconds between the last equaliser change and its write.
    static constexpr qint64 eqSaveDelayMs = 400;

private:
    void requireStore() const;
    void loadEq();
    void saveEqNow() noexcept;
    void writeEqPresets() noexcept;
    void writeEqPresetName() noexcept;
    void writeString(const QString& key, const QString& value);
    void writeBool(const QString& key, bool value);

    PrefStore* _store = nullptr;

    ThemeMode _themeMode = ThemeMode::system;
    AppLang _lang = AppLang::system;
    PlayerKind _npKind = PlayerKind::standard;
    bool _stdGlow = true;
    qint64 _glowColor = colorCodeNone;
    qint64 _btnColor = colorCodeNone;
    QString _animal;
    double _animalAngle = 0.0;
    ModernBody _modernBody = ModernBody::yellow;
    StdBody _stdBody = StdBody::auto_;
    LcdColor _lcdColor = LcdColor::warm;
    WoodColor _woodColor = WoodColor::oak;
    DjFinish _djFinish = DjFinish::black;
    bool _djGlow = true;
    QList<PlayerKind> _ringKinds;
    PlayerKind _miniKind = PlayerKind::standard;
    bool _miniSame = true;
    std::optional<StdBody> _miniStd;
    std::optional<ModernBody> _miniModern;
    std::optional<LcdColor> _miniLcd;
    std::optional<WoodColor> _miniWood;
    std::optional<DjFinish> _miniDj;
    bool _miniZoom = false;
    bool _pipAuto = false;
    KeepScreen _keepScreen = KeepScreen::off;
    QSet<QString> _excludedFolders;
    bool _importChosen = false;
    bool _gapless = true;
    SpinMode _spinMode = SpinMode::seek;
    std::optional<QString> _trackAnimal;

    EqSettings _eq = EqSettings::flat();
    QString _eqPreset = eqFlatName;
    std::optional<QList<double>> _eqCustom;
    QList<EqPreset> _eqPresets;
    ClockTimer _eqTimer;
};

}  // namespace orlun
