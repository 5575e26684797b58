#pragma once
// Rules for the names of equaliser presets, and the one-time move of the desktop's older
// preset list. Thread: main thread (isReservedEqName flips the process-wide language flag
// for the span of its comparisons).

#include <QList>
#include <QString>
#include <optional>

#include "settings/eq_settings.h"

namespace orlun {

class PrefStore;

// The longest preset name, in UTF-16 code units.
inline constexpr qsizetype eqNameMaxLength = 60;

// Every run of white space (Unicode, ideographic and no-break spaces included) becomes one
// blank; then the text is trimmed. noexcept.
QString oneLineEqName(const QString& text) noexcept;

// True when the name, trimmed and lower-cased, is the Japanese or English text of a built-in
// preset, of カスタム, of an older preset name or of the Save chip. Restores the language flag
// before it returns.
bool isReservedEqName(const QString& name);

// A name for a new or renamed user preset that no user preset other than those named
// `except` has: the trimmed name (プリセット / Preset when blank, at most 60 units, never
// cutting a surrogate pair), else that name with the first free counter （2）, （3）, …
// Reserved and built-in names are not considered (callers check them first). noexcept.
QString uniqueEqName(const QString& name, const QList<EqPreset>& presets,
                     const std::optional<QString>& except = std::nullopt) noexcept;

// Once at start-up, before the settings load: copies the presets stored under
// "win.eqPresets" to "eqPresets" with one-line, unique, unreserved names, unless
// "eqPresets" already exists. A malformed older list writes nothing. The write is complete
// when it returns (the store writes synchronously). Never throws.
void moveDesktopEqPresets(PrefStore& store) noexcept;

}  // namespace orlun
