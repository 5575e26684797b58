/*
 * Chooses the Japanese or English text by the language setting and builds English counts: an n of
 * 1 gives "1 song", 0 gives "0 songs".
 */
#include "shell/desk_text.h"

#include "settings/l10n.h"

namespace orlun {

QString dt(const QString& ja, const QString& en) { return isEnglish() ? en : ja; }

QString enN(int n, const QString& noun, const std::optional<QString>& many,
            const std::optional<QString>& shown) {
    const QString number = shown ? *shown : QString::number(n);
    const QString word = n == 1 ? noun : (many ? *many : noun + QStringLiteral("s"));
    return number + QLatin1Char(' ') + word;
}

}  // namespace orlun
