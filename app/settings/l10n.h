#pragma once
// Localisation: one process-wide English flag picks Japanese or English texts. A text the
// code writes is dt(ja, en); a text that comes as a key (a preset, a kind, a play label
// stored in Japanese) is looked up in the language table, which gives both languages and
// shows them through the same dt(). Keys are the Japanese wording, optionally followed by
// "@" and a context word that is never shown. Thread: main thread only (the flag is a plain
// global).

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "core/dual_text.h"

namespace orlun {

enum class AppLang { system, ja, en };

// Named placeholder values, applied in order.
using TrArgs = std::vector<std::pair<QString, QVariant>>;


// The language code of the desktop's locale ("ja", "fr", ...).
QString systemLanguageCode();

// On for en, and for system when the desktop's language is not Japanese.
void applyLang(AppLang lang, const QString& systemLanguage = systemLanguageCode());

// A key of the language table in both languages: its Japanese (the key without its "@"
// context) and its English (the Japanese when the table has none).
struct DualText {
    QString ja;
    QString en;
};
DualText dualText(const QString& key);

// The text of a key in the language shown: dt() of dualText, the singular fix-up in
// English, then each {name} replaced by its value's text.
QString dtKey(const QString& key, const TrArgs& args = {});


// Enumeration names as stored by the settings ("system", "ja", "en"); unknown -> system.
QString appLangName(AppLang lang);
AppLang appLangFromName(const QString& name);

}  // namespace orlun
