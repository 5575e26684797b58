/*
 * Keeps the user's settings in memory and mirrors them to a key-value store. load() has to run
 * before the ordinary setters: it remembers the store, reads the values with fallbacks and
 * translates older keys and values. Those setters check for the store, change the field, write its
 * key and then notify. Equaliser changes differ: setEq() updates memory and notifies at once,
 * while a timer writes later and flushEq() brings a pending write forward. Preset edits write
 * their list immediately and use setEq() when the choice of preset changes.
 */
#include "settings/app_settings.h"

#include <QRandomGenerator>

#include "core/errors.h"
#include "core/pref_store.h"
#include "core/trim_text.h"
#include "settings/eq_codec.h"
#include "settings/eq_names.h"
#include "settings/settings_keys.h"

namespace orlun {

namespace k = settings_keys;

namespace {

// An opaque cyan that older versions stored as their default colour; it reads as no colour.
constexpr qint64 olderCyanCode = 4281716968;

// The kind that an older "npPlayer" / "miniStyle" text stands for.
PlayerKind olderKind(const std::optional<QString>& stored) {
    // Missing and unknown texts both give standard. none is passed on as it is, because load()
    // still needs it to decide _miniSame.
    if (!stored) return PlayerKind::standard;
    const QString& s = *stored;
    if (s == QLatin1String("acrylic") || s == QLatin1String("dj")) return PlayerKind::dj;
    if (s == QLatin1String("wood")) return PlayerKind::wood;
    if (s == QLatin1String("none")) return PlayerKind::none;
    return PlayerKind::standard;
}

// The fallback covers a missing key as well as a name the enum does not know. Setters store
// enumName(), so changing an enumerator's name turns values already stored into the fallback.
template <typename E>
E readEnum(const PrefStore& store, const QString& key, E fallback) {
    const auto s = store.getString(key);
    if (!s) return fallback;
    return enumFromName<E>(*s).value_or(fallback);
}

// A missing key and an unknown name look the same to the caller: no value.
template <typename E>
std::optional<E> readOptionalEnum(const PrefStore& store, const QString& key) {
    const auto s = store.getString(key);
    if (!s) return std::nullopt;
    return enumFromName<E>(*s);
}

// The translation is made in memory only; the stored number stays until a setter replaces it.
qint64 readColorCode(const PrefStore& store, const QString& key) {
    const qint64 code = store.getInt(key).value_or(colorCodeNone);
    return code == olderCyanCode ? colorCodeNone : code;
}

std::optional<QColor> colorOfCode(qint64 code) {
    // These three codes are markers, so they must be caught before the bit conversion below would
    // turn them into colours.
    if (code == colorCodeNone || code == colorCodeRandom || code == colorCodeAuto) {
        return std::nullopt;
    }
    // The low 32 bits are read as alpha, red, green, blue: 4281716968 is 0xFF35D0E8, which is
    // alpha 255, red 53, green 208, blue 232. Such opaque values do not fit a signed 32-bit
    // integer, hence qint64.
    return QColor::fromRgba(QRgb(quint32(quint64(code) & 0xFFFFFFFFu)));
}

}  // namespace

// pickTrackAnimal() leaves out the current id, so this list needs at least two entries or the draw
// could have no candidates.
const QStringList& animalKindIds() {
    static const QStringList ids{
        QStringLiteral("cat"),      QStringLiteral("fatcat"),  QStringLiteral("shiba"),
        QStringLiteral("dachs"),    QStringLiteral("hamster"), QStringLiteral("rabbit"),
        QStringLiteral("hedgehog"), QStringLiteral("duck"),
    };
    return ids;
}

AppSettings::AppSettings(Clock& clock, QObject* parent) : Observable(parent), _eqTimer(clock) {}

AppSettings::~AppSettings() = default;

void AppSettings::load(PrefStore& store) {
    // Set first because loadEq() reads through it. Only the address is kept, so the store must
    // outlive the later writes, including the delayed equaliser one.
    _store = &store;

    _themeMode = readEnum(store, k::themeMode, ThemeMode::system);
    loadEq();

    // The older npPlayer key counts only when npKind is missing; an unknown npKind text gives
    // standard without looking at it.
    if (const auto s = store.getString(k::npKind)) {
        _npKind = enumFromName<PlayerKind>(*s).value_or(PlayerKind::standard);
    } else {
        _npKind = olderKind(store.getString(k::npPlayer));
    }
    if (_npKind == PlayerKind::none) _npKind = PlayerKind::standard;

    _stdGlow = store.getBool(k::stdGlow).value_or(true);
    _glowColor = readColorCode(store, k::glowColor);

    if (const auto a = store.getString(k::animal)) {
        // The store keeps the older id; only memory holds the current one.
        _animal = *a == QLatin1String("dog") ? QStringLiteral("shiba") : *a;
    } else {
        // Written back so that the next load finds the key.
        _animal = animalNone;
        store.setString(k::animal, animalNone);
    }
    _animalAngle = store.getDouble(k::animalAngle).value_or(0.0);
    if (store.contains(k::stickers)) store.remove(k::stickers);

    _btnColor = readColorCode(store, k::btnColor);
    _modernBody = readEnum(store, k::modernBody, ModernBody::yellow);
    _stdBody = readEnum(store, k::stdBody, StdBody::auto_);
    _lcdColor = readEnum(store, k::lcdColor, LcdColor::warm);
    _woodColor = readEnum(store, k::woodColor, WoodColor::oak);
    _djFinish = readEnum(store, k::djFinish, DjFinish::black);
    _djGlow = store.getBool(k::djGlow).value_or(true);

    // A missing list means all kinds but none, while a stored empty list stays empty, so a user
    // who switched everything off keeps that choice. Unknown names and repeats are dropped and the
    // stored order is kept.
    _ringKinds.clear();
    if (const auto names = store.getStringList(k::ringKinds)) {
        for (const QString& name : *names) {
            const auto kind = enumFromName<PlayerKind>(name);
            if (kind && !_ringKinds.contains(*kind)) _ringKinds.append(*kind);
        }
    } else {
        for (PlayerKind kind : enumValues<PlayerKind>()) {
            if (kind != PlayerKind::none) _ringKinds.append(kind);
        }
    }

    // Whether miniKind was present matters later. Without a miniSame value, a missing miniKind
    // gives _miniSame true whatever miniStyle says, "none" also gives true, and "wood" gives
    // false.
    const auto miniName = store.getString(k::miniKind);
    if (miniName) {
        _miniKind = enumFromName<PlayerKind>(*miniName).value_or(PlayerKind::standard);
    } else {
        _miniKind = olderKind(store.getString(k::miniStyle));
    }
    // Decided before none turns into standard.
    _miniSame = store.getBool(k::miniSame).value_or(!miniName || _miniKind == PlayerKind::none);
    if (_miniKind == PlayerKind::none) _miniKind = PlayerKind::standard;

    _miniStd = readOptionalEnum<StdBody>(store, k::miniStd);
    _miniModern = readOptionalEnum<ModernBody>(store, k::miniModern);
    _miniLcd = readOptionalEnum<LcdColor>(store, k::miniLcd);
    _miniWood = readOptionalEnum<WoodColor>(store, k::miniWood);
    _miniDj = readOptionalEnum<DjFinish>(store, k::miniDj);

    // The older keepScreenOn flag is read only when keepScreen is missing or unknown: true becomes
    // playing, false or missing becomes off.
    if (const auto mode = readOptionalEnum<KeepScreen>(store, k::keepScreen)) {
        _keepScreen = *mode;
    } else {
        _keepScreen =
            store.getBool(k::keepScreenOn).value_or(false) ? KeepScreen::playing : KeepScreen::off;
    }

    _excludedFolders.clear();
    for (const QString& dir : store.getStringList(k::excludedFolders).value_or(QStringList{})) {
        _excludedFolders.insert(dir);
    }
    _importChosen = store.getBool(k::importChosen).value_or(false);
    _miniZoom = store.getBool(k::miniZoom).value_or(false);
    _pipAuto = store.getBool(k::pipAuto).value_or(false);
    _gapless = store.getBool(k::gapless).value_or(true);
    _spinMode = readEnum(store, k::spinMode, SpinMode::seek);
    _lang = readEnum(store, k::lang, AppLang::system);
}

void AppSettings::loadEq() {
    const PrefStore& store = *_store;

    // Flat is the starting point, so missing or unreadable text leaves flat gains.
    _eq = EqSettings::flat();
    if (const auto text = store.getString(k::eq)) {
        if (auto eq = eqSettingsFromJson(*text)) _eq = std::move(*eq);
    }

    _eqPreset = currentEqPresetName(store.getString(k::eqPreset).value_or(eqFlatName));

    _eqCustom.reset();
    if (const auto list = store.getStringList(k::eqCustom)) _eqCustom = eqCustomFromList(*list);
    // Needs _eq and _eqPreset to be read already: when the custom preset is chosen but no custom
    // list could be read, the current gains are the custom ones.
    if (!_eqCustom && _eqPreset == eqCustomName) _eqCustom = _eq.gains();

    _eqPresets.clear();
    if (const auto text = store.getString(k::eqPresets)) {
        if (auto presets = eqPresetsFromJson(*text)) _eqPresets = std::move(*presets);
    }
}

// ---- getters ----

std::optional<QColor> AppSettings::glowColor() const { return colorOfCode(_glowColor); }
std::optional<QColor> AppSettings::btnColor() const { return colorOfCode(_btnColor); }
std::optional<QColor> AppSettings::btnColorOn(bool /*dark*/) const { return btnColor(); }

std::optional<QString> AppSettings::shownAnimal() const {
    // Empty text means no animal. load() does not draw a random one, so until the first
    // pickTrackAnimal() the random choice shows the cat.
    if (_animal.isEmpty()) return std::nullopt;
    if (_animal == animalRandom) return _trackAnimal.value_or(QStringLiteral("cat"));
    return _animal;
}

// ---- setters ----

void AppSettings::requireStore() const {
    // Setters call this before touching their field, so a call made too early throws and leaves
    // the value in memory unchanged.
    if (_store == nullptr) throw StateError(QStringLiteral("The settings have not been loaded"));
}

// Uses _store without a check; callers run requireStore() first.
void AppSettings::writeString(const QString& key, const QString& value) {
    _store->setString(key, value);
}

void AppSettings::writeBool(const QString& key, bool value) { _store->setBool(key, value); }

// Observers are told last, when both memory and store hold the new value. If the write throws, the
// field has already changed but no notification goes out.
void AppSettings::setThemeMode(ThemeMode mode) {
    requireStore();
    _themeMode = mode;
    writeString(k::themeMode, enumName(mode));
    notifyChanged();
}

void AppSettings::setLang(AppLang lang) {
    requireStore();
    _lang = lang;
    writeString(k::lang, enumName(lang));
    notifyChanged();
}

void AppSettings::setNpKind(PlayerKind kind) {
    requireStore();
    _npKind = kind;
    writeString(k::npKind, enumName(kind));
    notifyChanged();
}

void AppSettings::setStdGlow(bool on) {
    requireStore();
    _stdGlow = on;
    writeBool(k::stdGlow, on);
    notifyChanged();
}

// The raw code is kept, markers included; glowColor() does the conversion when asked.
void AppSettings::setGlowColor(qint64 code) {
    requireStore();
    _glowColor = code;
    _store->setInt(k::glowColor, code);
    notifyChanged();
}

void AppSettings::setBtnColor(qint64 code) {
    requireStore();
    _btnColor = code;
    _store->setInt(k::btnColor, code);
    notifyChanged();
}

void AppSettings::setModernBody(ModernBody body) {
    requireStore();
    _modernBody = body;
    writeString(k::modernBody, enumName(body));
    notifyChanged();
}

void AppSettings::setStdBody(StdBody body) {
    requireStore();
    _stdBody = body;
    writeString(k::stdBody, enumName(body));
    notifyChanged();
}

void AppSettings::setLcdColor(LcdColor color) {
    requireStore();
    _lcdColor = color;
    writeString(k::lcdColor, enumName(color));
    notifyChanged();
}

void AppSettings::setWoodColor(WoodColor color) {
    requireStore();
    _woodColor = color;
    writeString(k::woodColor, enumName(color));
    notifyChanged();
}

void AppSettings::setDjFinish(DjFinish finish) {
    requireStore();
    _djFinish = finish;
    writeString(k::djFinish, enumName(finish));
    notifyChanged();
}

void AppSettings::setDjGlow(bool on) {
    requireStore();
    _djGlow = on;
    writeBool(k::djGlow, on);
    notifyChanged();
}

void AppSettings::setKeepScreen(KeepScreen mode) {
    requireStore();
    _keepScreen = mode;
    writeString(k::keepScreen, enumName(mode));
    notifyChanged();
}

// Writes the keepScreen key through setKeepScreen(), so the next load finds it and no longer needs
// the older flag.
void AppSettings::setKeepScreenOn(bool on) {
    setKeepScreen(on ? KeepScreen::playing : KeepScreen::off);
}

void AppSettings::setImportChosen() {
    requireStore();
    _importChosen = true;
    writeBool(k::importChosen, true);
    notifyChanged();
}

void AppSettings::setGapless(bool on) {
    requireStore();
    _gapless = on;
    writeBool(k::gapless, on);
    notifyChanged();
}

void AppSettings::setSpinMode(SpinMode mode) {
    requireStore();
    _spinMode = mode;
    writeString(k::spinMode, enumName(mode));
    notifyChanged();
}

void AppSettings::setRing(PlayerKind kind, bool on) {
    requireStore();
    // Removing first prevents duplicates when a kind is switched on twice, and it moves that kind
    // to the end: with wood, dj in the list, switching wood on gives dj, wood.
    _ringKinds.removeAll(kind);
    if (on) _ringKinds.append(kind);
    QStringList names;
    for (PlayerKind kd : _ringKinds) names.append(enumName(kd));
    _store->setStringList(k::ringKinds, names);
    notifyChanged();
}

void AppSettings::setAnimal(const QString& animal) {
    requireStore();
    _animal = animal;
    writeString(k::animal, animal);
    // pickTrackAnimal() sends its own notification, so a second one here would announce the same
    // change twice. Choosing random again draws a new animal.
    if (animal == animalRandom) {
        pickTrackAnimal();
    } else {
        notifyChanged();
    }
}

// With save false the angle changes in memory only, which also works before load(); the stored
// angle stays as it was.
void AppSettings::setAnimalAngle(double radians, bool save) {
    if (save) requireStore();
    _animalAngle = radians;
    if (save) _store->setDouble(k::animalAngle, radians);
    notifyChanged();
}

// Draws from the ids other than the current one, so the animal changes on each call: eight
// candidates the first time, seven after that. The pick is not stored.
void AppSettings::pickTrackAnimal() {
    QStringList candidates;
    for (const QString& id : animalKindIds()) {
        if (!_trackAnimal || id != *_trackAnimal) candidates.append(id);
    }
    const QString pick =
        candidates.at(qsizetype(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
    if (_trackAnimal == pick) return;
    _trackAnimal = pick;
    notifyChanged();
}

// ---- equaliser ----

void AppSettings::setEq(const EqSettings& eq, const std::optional<QString>& preset) {
    // Needs no store, so it works before load() too. Without a preset argument the chosen name
    // stays. The name is updated before the comparison below, so the gains count as custom exactly
    // when custom is the choice after this call.
    _eq = eq;
    if (preset) _eqPreset = *preset;
    if (_eqPreset == eqCustomName) _eqCustom = _eq.gains();
    notifyChanged();
    // saveEqNow() reads the fields when the timer fires, so it writes the values current then, not
    // those of this call.
    _eqTimer.start(eqSaveDelayMs, [this] { saveEqNow(); });
}

void AppSettings::flushEq() {
    // With no write pending there is nothing to do. Otherwise the timer is stopped first, so that
    // the same change is not written again when it would have fired.
    if (!_eqTimer.isActive()) return;
    _eqTimer.stop();
    saveEqNow();
}

// Does nothing before load(), which setEq() allows. The function is noexcept, so an exception
// leaving it would end the program; hence the catch-all.
void AppSettings::saveEqNow() noexcept {
    if (_store == nullptr) return;
    try {
        _store->setString(k::eq, eqSettingsToJson(_eq));
        _store->setString(k::eqPreset, _eqPreset);
        if (_eqCustom) _store->setStringList(k::eqCustom, eqCustomToList(*_eqCustom));
    } catch (...) {
        // A failed write keeps the values in memory; the next change writes again.
    }
}

void AppSettings::writeEqPresets() noexcept {
    if (_store == nullptr) return;
    try {
        _store->setString(k::eqPresets, eqPresetsToJson(_eqPresets));
    } catch (...) {
    }
}

// Writes the name without waiting for the timer. Otherwise, closing down soon after a rename could
// leave the stored choice pointing at a name that the stored list no longer has.
void AppSettings::writeEqPresetName() noexcept {
    if (_store == nullptr) return;
    try {
        _store->setString(k::eqPreset, _eqPreset);
    } catch (...) {
    }
}

QString AppSettings::uniqueEqName(const QString& name, const std::optional<QString>& except) const {
    // The qualifier is needed: inside the class, plain uniqueEqName would find this member and
    // hide the free function.
    return orlun::uniqueEqName(name, _eqPresets, except);
}

QString AppSettings::saveEqPreset(const QString& name) {
    const QString used = uniqueEqName(name);
    _eqPresets.append(EqPreset(used, _eq.gains()));
    writeEqPresets();
    // Passes a copy because setEq() assigns its argument to _eq itself.
    setEq(EqSettings(_eq), used);
    writeEqPresetName();
    return used;
}

// Overwrites the gains of every preset with this name and makes it the chosen one, even if another
// was chosen before. An unknown name returns false with nothing written or notified.
bool AppSettings::updateEqPreset(const QString& name) {
    bool found = false;
    const QList<double> gains = _eq.gains();
    for (EqPreset& p : _eqPresets) {
        if (p.name() == name) {
            p = EqPreset(name, gains);
            found = true;
        }
    }
    if (!found) return false;
    writeEqPresets();
    setEq(EqSettings(_eq), name);
    writeEqPresetName();
    return true;
}

std::optional<QString> AppSettings::renameEqPreset(const QString& oldName, const QString& newName) {
    const bool exists = std::any_of(_eqPresets.cbegin(), _eqPresets.cend(),
                                    [&](const EqPreset& p) { return p.name() == oldName; });
    // An unknown old name or a blank new one gives no value. Otherwise the caller gets the name
    // really used, which can differ from the one requested.
    if (!exists || trimText(newName).isEmpty()) return std::nullopt;

    const QString used = uniqueEqName(newName, oldName);
    // The name stays the same, so there is nothing to write or announce.
    if (used == oldName) return used;

    for (EqPreset& p : _eqPresets) {
        // Rebuilt with the preset's own saved gains; the equaliser's current gains may differ.
        if (p.name() == oldName) p = EqPreset(used, p.gains());
    }
    writeEqPresets();
    // A chosen preset keeps its status under the new name. setEq() notifies by itself, so only the
    // last branch has to do so.
    if (_eqPreset == oldName) {
        setEq(EqSettings(_eq), used);
    } else if (_eqPreset == used) {
        // Another preset now carries the chosen (deleted) preset's name: clear the choice so
        // that it does not look chosen.
        setEq(EqSettings(_eq), QString());
    } else {
        notifyChanged();
    }
    writeEqPresetName();
    return used;
}

// The chosen name and the current gains are left alone, so the sound does not change and _eqPreset
// may name a preset that is gone; renameEqPreset() allows for that. An unknown name still writes
// and notifies.
void AppSettings::deleteEqPreset(const QString& name) {
    _eqPresets.removeIf([&](const EqPreset& p) { return p.name() == name; });
    writeEqPresets();
    notifyChanged();
}

}  // namespace orlun
