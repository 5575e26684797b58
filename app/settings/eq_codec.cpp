/*
 * Converts equaliser values to compact JSON or text lists and back. Both JSON readers pass gains
 * through numbers(), where one entry that is not a number rejects the whole list. They differ in
 * how far a fault spreads: the single settings object fails as a whole, while the preset array
 * loses just the faulty element. Both end with ten gains, so code behind them can index by band.
 */
#include "settings/eq_codec.h"

#include "core/json.h"

namespace orlun {

namespace {

// Must equal the number of entries in EqSettings::bandFrequencies(), which is written out
// separately; change both together.
constexpr qsizetype bandCount = 10;

// The numbers of a JSON array; nullopt when it is not an array of numbers.
std::optional<QList<double>> numbers(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    QList<double> out;
    out.reserve(qsizetype(value.size()));
    for (const Json& v : value) {
        // Integers and fractions both pass, so 6 and 6.0 read as the same gain.
        if (!v.is_number()) return std::nullopt;
        out.append(v.get<double>());
    }
    return out;
}

Json gainsArray(const QList<double>& gains) {
    Json arr = Json::array();
    for (double g : gains) arr.push_back(g);
    return arr;
}

}  // namespace

QString eqSettingsToJson(const EqSettings& eq) {
    Json obj = Json::object();
    obj["enabled"] = eq.enabled();
    obj["preamp"] = eq.preampDb();
    obj["gains"] = gainsArray(eq.gains());
    return QString::fromUtf8(jsonDump(obj));
}

std::optional<EqSettings> eqSettingsFromJson(const QString& text) {
    const auto parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& obj = *parsed;

    const auto gainsIt = obj.find("gains");
    if (gainsIt == obj.end()) return std::nullopt;
    const auto gains = numbers(*gainsIt);
    if (!gains) return std::nullopt;

    bool enabled = true;
    // A null counts as absent and keeps the default, but a value of another wrong type rejects the
    // whole object.
    if (const auto it = obj.find("enabled"); it != obj.end() && !it->is_null()) {
        if (!it->is_boolean()) return std::nullopt;
        enabled = it->get<bool>();
    }
    double preamp = 0.0;
    if (const auto it = obj.find("preamp"); it != obj.end() && !it->is_null()) {
        if (!it->is_number()) return std::nullopt;
        preamp = it->get<double>();
    }
    // mid() drops gains past the tenth and fromGains() fills the missing ones, so [3, 2] becomes
    // 3, 2 and eight zeros.
    return EqSettings::fromGains(enabled, preamp, gains->mid(0, bandCount));
}

QString eqPresetsToJson(const QList<EqPreset>& presets) {
    Json arr = Json::array();
    for (const EqPreset& p : presets) {
        Json obj = Json::object();
        obj["name"] = toStd(p.name());
        obj["gains"] = gainsArray(p.gains());
        arr.push_back(std::move(obj));
    }
    return QString::fromUtf8(jsonDump(arr));
}

std::optional<QList<EqPreset>> eqPresetsFromJson(const QString& text) {
    const auto parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_array()) return std::nullopt;
    QList<EqPreset> out;
    for (const Json& el : *parsed) {
        if (!el.is_object()) continue;
        const auto gainsIt = el.find("gains");
        if (gainsIt == el.end()) continue;
        auto gains = numbers(*gainsIt);
        if (!gains) continue;
        const auto nameIt = el.find("name");
        if (nameIt == el.end() || !nameIt->is_string()) continue;
        // EqPreset does not check its list, so the length is settled here: twelve gains lose the
        // last two, and four gain six zeros.
        gains->resize(bandCount, 0.0);
        out.append(EqPreset(toQ(nameIt->get<std::string>()), std::move(*gains)));
    }
    return out;
}

QStringList eqCustomToList(const QList<double>& gains) {
    QStringList out;
    out.reserve(gains.size());
    for (double g : gains) out.append(eqNumberText(g));
    return out;
}

std::optional<QList<double>> eqCustomFromList(const QStringList& list) {
    // Unlike the JSON readers, this one neither cuts nor pads; nine or eleven entries are refused.
    if (list.size() != bandCount) return std::nullopt;
    QList<double> out;
    out.reserve(bandCount);
    for (const QString& s : list) {
        bool ok = false;
        const double v = s.toDouble(&ok);
        // An unreadable text still takes its place as 0, which keeps the later gains on their own
        // bands.
        out.append(ok ? v : 0.0);
    }
    return out;
}

}  // namespace orlun
