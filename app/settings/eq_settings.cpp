/*
 * Builds equaliser settings from plain gains, supplies the flat setting and the built-in presets,
 * and writes numbers as text. Band order is the shared contract: gain i belongs to frequency i of
 * bandFrequencies(), in fromGains(), gains() and the preset tables alike. The shared tables are
 * function statics, built on first use and returned by const reference.
 */
#include "settings/eq_settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/json.h"

namespace orlun {

// The ordered JSON type keeps the keys in the order written here.
Json EqBand::toJson() const { return Json{{"freq", _freq}, {"gain", _gain}, {"q", eqBandQ}}; }

const QList<double>& EqSettings::bandFrequencies() {
    static const QList<double> freqs{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    return freqs;
}

EqSettings EqSettings::fromGains(bool enabled, double preampDb, const QList<double>& gains) {
    QList<EqBand> bands;
    const QList<double>& freqs = bandFrequencies();
    bands.reserve(freqs.size());
    // Runs over the frequencies rather than the gains, so the result has ten bands even for an
    // empty list, and surplus gains are ignored.
    for (qsizetype i = 0; i < freqs.size(); ++i) {
        bands.append(EqBand(freqs[i], i < gains.size() ? gains[i] : 0.0));
    }
    return EqSettings(enabled, preampDb, std::move(bands));
}

const EqSettings& EqSettings::flat() {
    static const EqSettings value = fromGains(true, 0.0, {});
    return value;
}

QList<double> EqSettings::gains() const {
    QList<double> out;
    out.reserve(_bands.size());
    for (const EqBand& b : _bands) out.append(b.gain());
    return out;
}

EqSettings EqSettings::copyWith(std::optional<bool> enabled, std::optional<double> preampDb,
                                std::optional<QList<EqBand>> bands) const {
    // An optional that holds an empty list still replaces the bands; only nullopt keeps them.
    return EqSettings(enabled.value_or(_enabled), preampDb.value_or(_preampDb),
                      bands ? std::move(*bands) : _bands);
}

const QList<EqPreset>& builtInEqPresets() {
    static const QList<EqPreset> presets{
        EqPreset(eqFlatName, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        EqPreset(QStringLiteral("低音"), {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}),
        EqPreset(QStringLiteral("ボーカル"), {-2, -1, 0, 1, 3, 4, 3, 1, 0, -1}),
        EqPreset(QStringLiteral("高音"), {0, 0, 0, 0, 0, 1, 2, 4, 5, 6}),
        EqPreset(QStringLiteral("ポップ"), {-1, 1, 3, 4, 2, 0, -1, -1, 1, 2}),
    };
    return presets;
}

QString currentEqPresetName(const QString& stored) {
    if (stored == QStringLiteral("低音を強く")) return QStringLiteral("低音");
    if (stored == QStringLiteral("高音を強く")) return QStringLiteral("高音");
    if (stored == QStringLiteral("自分の設定")) return eqCustomName;
    return stored;
}

QString eqNumberText(double value) noexcept {
    // Not-a-number and the infinities must leave here, since the code below expects digits and an
    // 'e' in the text.
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // -0.0 compares equal to 0.0, so only signbit can keep its sign.
    if (value == 0.0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "-d.ddde+X".
    char buf[64];
    // The shortest scientific form of a double takes at most 24 characters, so the buffer cannot
    // run out.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    // Reads the sign and leading zeros of the exponent, so "e-07" gives -7.
    const int exp10 = std::atoi(sci.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exp10 + 1;  // position of the decimal point after the first n digits

    std::string out = negative ? "-" : "";
    // Whole values: 100 is "1e+02", so k = 1 and n = 3 add two zeros and ".0". 1e20 has n = 21 and
    // still fits here; 1e21 does not.
    if (k <= n && n <= 21) {
        out += digits + std::string(std::size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 is "1.25e+01", digits 125 and n = 2, giving "12"
        // and "5".
        out += digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.05 has n = -1, so one zero goes before the 5. 1e-6 (n = -5) stays
        // here, while 1e-7 (n = -6) takes the exponent form.
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace orlun
