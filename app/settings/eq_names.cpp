/*
 * Cleans, limits and numbers equaliser preset names, and copies the older desktop list to the
 * current key under such names. A name is trimmed, replaced by a fallback when empty, cut to
 * eqNameMaxLength, then given a rising counter until it is free. uniqueEqName() tests against the
 * presets it is handed, whereas the move tests against reserved names and those it has already
 * given out. Lengths are counted in UTF-16 units throughout.
 */
#include "settings/eq_names.h"

#include <QSet>
#include <array>

#include "core/json.h"
#include "core/pref_store.h"
#include "core/trim_text.h"
#include "settings/l10n.h"
#include "settings/settings_keys.h"

namespace orlun {

namespace {

// At most n UTF-16 units, one fewer when the cut would split a surrogate pair.
QString leftUnits(const QString& text, qsizetype n) {
    if (text.size() <= n) return text;
    // With n = 60, a high surrogate at index 59 and its low half at 60 would be parted, so 59
    // units are kept.
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

QString fallbackName() {
    return isEnglish() ? QStringLiteral("Preset") : QStringLiteral("プリセット");
}

// The trimmed (or fallback) name cut to the longest length.
QString baseName(const QString& trimmed) {
    return leftUnits(trimmed.isEmpty() ? fallbackName() : trimmed, eqNameMaxLength);
}

// base + "（n）", cutting the base (and its trailing blanks) to keep within the longest length.
QString withCounter(const QString& base, int n) {
    // The room needed grows with the counter: "（2）" takes 3 units and leaves 57 for the base,
    // "（10）" takes 4 and leaves 56.
    const QString suffix = QStringLiteral("（") + QString::number(n) + QStringLiteral("）");
    if (base.size() + suffix.size() <= eqNameMaxLength) return base + suffix;
    return trimmedRight(leftUnits(base, eqNameMaxLength - suffix.size())) + suffix;
}

// The names that may not be given to a user preset, as localisation keys.
const std::array<QString, 10>& reservedKeys() {
    // The list holds older names too, because currentEqPresetName() turns them into present ones
    // and a user preset so named would be mistaken for another.
    static const std::array<QString, 10> keys{
        QStringLiteral("フラット"),   QStringLiteral("低音"),       QStringLiteral("ボーカル"),
        QStringLiteral("高音"),       QStringLiteral("ポップ"),     QStringLiteral("カスタム"),
        QStringLiteral("低音を強く"), QStringLiteral("高音を強く"), QStringLiteral("自分の設定"),
        QStringLiteral("保存@EQ"),
    };
    return keys;
}

}  // namespace

QString oneLineEqName(const QString& text) noexcept { return text.simplified(); }

bool isReservedEqName(const QString& name) {
    const QString probe = trimText(name).toLower();
    for (const QString& key : reservedKeys()) {
        // Both languages are compared whichever is shown, so a name stays reserved after a
        // language switch. For "保存@EQ" the Japanese side is just 保存.
        const DualText both = dualText(key);
        if (probe == both.ja.toLower() || probe == both.en.toLower()) return true;
    }
    return false;
}

QString uniqueEqName(const QString& name, const QList<EqPreset>& presets,
                     const std::optional<QString>& except) noexcept {
    const QString base = baseName(trimText(name));
    QSet<QString> taken;
    for (const EqPreset& p : presets) {
        // Leaving out the preset being renamed lets it keep its own name without a counter. The
        // match is on the stored name, untrimmed.
        if (except && p.name() == *except) continue;
        taken.insert(trimText(p.name()));
    }
    if (!taken.contains(base)) return base;
    // Ends because the taken names are finite and each n gives a different suffix. With "A" and
    // "A（2）" taken, the result is "A（3）".
    for (int n = 2;; ++n) {
        QString candidate = withCounter(base, n);
        if (!taken.contains(candidate)) return candidate;
    }
}

void moveDesktopEqPresets(PrefStore& store) noexcept {
    // The function is noexcept, so an exception that left it would end the program.
    try {
        // An existing new list wins, which also makes a later run do nothing; the older entry is
        // read but not removed.
        if (!store.contains(settings_keys::winEqPresets) ||
            store.contains(settings_keys::eqPresets)) {
            return;
        }
        const auto text = store.getString(settings_keys::winEqPresets);
        if (!text) return;
        const auto parsed = jsonParse(text->toUtf8());
        if (!parsed || !parsed->is_array()) return;

        Json out = Json::array();
        QSet<QString> given;
        for (const Json& el : *parsed) {
            if (!el.is_object()) continue;
            const auto nameIt = el.find("name");
            if (nameIt == el.end() || !nameIt->is_string()) continue;
            const QString base = baseName(oneLineEqName(toQ(nameIt->get<std::string>())));
            QString candidate = base;
            // The counter is always added to base, not to the last candidate: フラット becomes
            // フラット（2）, then フラット（3）, with no stacked counters.
            for (int n = 2; isReservedEqName(candidate) || given.contains(candidate); ++n) {
                candidate = withCounter(base, n);
            }
            given.insert(candidate);

            const auto gainsIt = el.find("gains");
            if (gainsIt == el.end() || !gainsIt->is_array()) continue;
            bool allNumbers = true;
            for (const Json& g : *gainsIt) allNumbers = allNumbers && g.is_number();
            if (!allNumbers) continue;

            Json preset = Json::object();
            preset["name"] = toStd(candidate);
            // The array is copied at whatever length it has; eqPresetsFromJson() brings it to ten
            // gains when it is read.
            preset["gains"] = *gainsIt;
            out.push_back(std::move(preset));
        }
        // Written even when no element survived, so an empty array then marks the move as done.
        store.setString(settings_keys::eqPresets, QString::fromUtf8(jsonDump(out)));
    } catch (...) {
        // A failed move leaves the older list where it is; start-up goes on.
    }
}

}  // namespace orlun
