#include "widgets/desk_text.h"

#include "settings/l10n.h"

namespace orlun {

QString enN(int n, const QString& noun, const std::optional<QString>& many,
            const std::optional<QString>& shown) {
    const QString number = shown ? *shown : QString::number(n);
    const QString word = n == 1 ? noun : (many ? *many : noun + QStringLiteral("s"));
    return number + QLatin1Char(' ') + word;
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    // Escaped inside an explicit paragraph: Qt shows it as rich text whose content is the
    // text itself, line breaks kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace orlun
