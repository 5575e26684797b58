#pragma once
// Localisation: one process-wide English flag picks Japanese or English texts.
// Texts are keyed by their Japanese wording, optionally followed by "@" and a context word
// that is never shown. Thread: main thread only (the flag is a plain global).
//
// Inside QObject subclasses call orlun::tr explicitly: QObject::tr would hide it.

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

// The display text of key: English from the table in English mode, the singular fix-up,
// then each {name} replaced by its value's text.
QString tr(const QString& key, const TrArgs& args = {});


// Enumeration names as stored by the settings ("system", "ja", "en"); unknown -> system.
QString appLangName(AppLang lang);
AppLang appLangFromName(const QString& name);

}  // namespace orlun
