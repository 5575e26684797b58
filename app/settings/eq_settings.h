#pragma once
// Equaliser values: one band, the whole setting (on/off, preamplifier, ten bands) and a
// named preset of ten gains. Immutable values; thread: any.

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace orlun {

// One peaking band. Its Q is always eqBandQ.
class EqBand {
public:
    static constexpr double eqBandQ = 1.41421356;

    EqBand(double freq, double gain) noexcept : _freq(freq), _gain(gain) {}

    double freq() const noexcept { return _freq; }  // Hz
    double gain() const noexcept { return _gain; }  // dB; 0 is flat
    double q() const noexcept { return eqBandQ; }

    // The same frequency with another gain.
    EqBand copyWith(double gain) const noexcept { return EqBand(_freq, gain); }

    // {"freq", "gain", "q"}
    nlohmann::ordered_json toJson() const;

    bool operator==(const EqBand&) const = default;

private:
    double _freq;
    double _gain;
};

class EqSettings {
public:
    // The ten band frequencies in ascending order, Hz.
    static const QList<double>& bandFrequencies();
    // On, preamp 0, ten flat bands.
    static const EqSettings& flat();

    EqSettings(bool enabled, double preampDb, QList<EqBand> bands)
        : _enabled(enabled), _preampDb(preampDb), _bands(std::move(bands)) {}
    // Bands at bandFrequencies() with gain i = gains[i], or 0 past the end of gains.
    static EqSettings fromGains(bool enabled, double preampDb, const QList<double>& gains);

    bool enabled() const noexcept { return _enabled; }
    double preampDb() const noexcept { return _preampDb; }
    const QList<EqBand>& bands() const noexcept { return _bands; }
    // The band gains in band order.
    QList<double> gains() const;

    // Keeps every member not given.
    EqSettings copyWith(std::optional<bool> enabled = std::nullopt,
                        std::optional<double> preampDb = std::nullopt,
                        std::optional<QList<EqBand>> bands = std::nullopt) const;
    EqSettings withEnabled(bool enabled) const { return copyWith(enabled); }
    EqSettings withPreampDb(double preampDb) const { return copyWith(std::nullopt, preampDb); }
    EqSettings withBands(QList<EqBand> bands) const {
        return copyWith(std::nullopt, std::nullopt, std::move(bands));
    }

    bool operator==(const EqSettings&) const = default;

private:
    bool _enabled;
    double _preampDb;
    QList<EqBand> _bands;
};

// A named preset: one gain per band in band order.
class EqPreset {
public:
    EqPreset(QString name, QList<double> gains)
        : _name(std::move(name)), _gains(std::move(gains)) {}

    const QString& name() const noexcept { return _name; }
    const QList<double>& gains() const noexcept { return _gains; }

    bool operator==(const EqPreset&) const = default;

private:
    QString _name;
    QList<double> _gains;
};

// Stored names of the built-in presets and of the custom gains. The interface shows them
// through dtKey().
inline const QString eqFlatName = QStringLiteral("フラット");
inline const QString eqCustomName = QStringLiteral("カスタム");

// The five built-in presets in display order: フラット, 低音, ボーカル, 高音, ポップ.
const QList<EqPreset>& builtInEqPresets();

// The preset name that an older stored name stands for ("低音を強く" -> "低音",
// "高音を強く" -> "高音", "自分の設定" -> "カスタム"); other names unchanged.
QString currentEqPresetName(const QString& stored);

// The text form of a stored number: the shortest decimal that reads back to the same
// double, whole values with ".0" (6.0, -2.5, 0.0); exponent form only for very large or
// very small magnitudes (1e+21, 1e-7). noexcept.
QString eqNumberText(double value) noexcept;

}  // namespace orlun
