#pragma once
// Two-language texts: every text the program shows is written once in Japanese and once
// in English, side by side, as dt(ja, en); one process-wide switch picks the language.
// The settings set the switch from the user's choice. Thread: main thread only (the switch
// is a plain global).

#include <QString>

namespace orlun {

// True while English texts are shown.
bool isEnglish() noexcept;
// Sets the switch.
void setEnglish(bool on) noexcept;

// `en` while English texts are shown, else `ja` (even when `ja` is empty).
QString dt(const QString& ja, const QString& en);

}  // namespace orlun
