#pragma once
// Stored forms of the equaliser: the "eq" object, the "eqPresets" array and the "eqCustom"
// list. Readers never throw: malformed input answers nullopt (or drops the element).
// Thread: any.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/eq_settings.h"

namespace orlun {

// {"enabled": bool, "preamp": number, "gains": [10 numbers]}, compact.
QString eqSettingsToJson(const EqSettings& eq);
// The object's "gains" (required, numbers) onto the ten bands (missing ones 0, extra ones
// ignored), "enabled" (absent: true), "preamp" (absent: 0). nullopt when malformed.
std::optional<EqSettings> eqSettingsFromJson(const QString& text);

// [{"name": text, "gains": [numbers]}, ...], compact.
QString eqPresetsToJson(const QList<EqPreset>& presets);
// Presets of a JSON array, gains cut or padded with 0 to ten; a malformed element is
// skipped; nullopt when the text is not a JSON array.
std::optional<QList<EqPreset>> eqPresetsFromJson(const QString& text);

// The ten custom gains as decimal texts (eqNumberText).
QStringList eqCustomToList(const QList<double>& gains);
// Each entry as a decimal number, 0 where it is not one; nullopt unless exactly ten.
std::optional<QList<double>> eqCustomFromList(const QStringList& list);

}  // namespace orlun
