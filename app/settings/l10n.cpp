/*
 * Picks the shown language and turns text keys into finished texts. applyLang() sets the
 * process-wide flag, which dtKey() reads through dt() and isEnglish(), so texts made before a
 * switch keep their old language. In dtKey() the order matters: look-up, then the English
 * singular, then the values in place of their placeholders.
 */
#include "settings/l10n.h"

#include <QLocale>
#include <QRegularExpression>

#include "settings/english_table.h"

namespace orlun {

namespace {

QString valueText(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // QString::number() writes six significant digits by default, so 3.0 shows as "3" and
        // 1234567.0 as "1.23457e+06".
        return QString::number(v.toDouble());
    }
    return v.toString();
}

bool isOne(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString:
        // The text must be exactly "1"; "1.0" or "01" counts as plural.
        return v.toString() == QLatin1String("1");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong() == 1;
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() == 1.0;
    default:
        return false;
    }
}

// English words after a count of one lose their plural.
QString singular(QString text, const TrArgs& args) {
    for (const auto& [name, value] : args) {
        if (!isOne(value)) continue;
        const QString ph = QLatin1Char('{') + name + QLatin1Char('}');
        // These phrases go before the general pattern, which would turn "songs are" into "song
        // are" and leave the verb unmatched.
        text.replace(ph + QLatin1String(" songs are"), ph + QLatin1String(" song is"));
        text.replace(ph + QLatin1String(" songs were"), ph + QLatin1String(" song was"));
        text.replace(ph + QLatin1String(" internet streams were"),
                     ph + QLatin1String(" internet stream was"));
        static const QString words =
            QStringLiteral("(songs|albums|folders|items|plays|playlists|internet streams)\\b");
        // The braces of the placeholder have a meaning in a pattern, hence the escape; the closing
        // \b keeps a longer word from matching by its beginning.
        const QRegularExpression re(QRegularExpression::escape(ph) + QLatin1Char(' ') + words);
        QString out;
        qsizetype last = 0;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            const QString word = m.captured(1);
            // Dropping the last letter works because the listed words form their plural with a
            // bare "s"; a word such as "entries" would need its own replacement.
            out += ph + QLatin1Char(' ') + word.left(word.size() - 1);
            last = m.capturedEnd();
        }
        out += text.mid(last);
        text = out;
    }
    return text;
}
}  // namespace


QString systemLanguageCode() {
    const QString name = QLocale::system().name();  // "ja_JP", "fr_FR", "C"
    // A name without an underscore, such as "C", comes back whole.
    return name.section(QLatin1Char('_'), 0, 0);
}

void applyLang(AppLang lang, const QString& systemLanguage) {
    switch (lang) {
    case AppLang::en:
        setEnglish(true);
        break;
    case AppLang::ja:
        setEnglish(false);
        break;
    case AppLang::system:
        // Any code other than exactly "ja", an empty one included, selects English.
        setEnglish(systemLanguage != QLatin1String("ja"));
        break;
    }
}

DualText dualText(const QString& key) {
    const qsizetype at = key.indexOf(QLatin1Char('@'));
    DualText out;
    out.ja = at < 0 ? key : key.left(at);
    // Looked up with its "@" context, so two keys with the same Japanese can have different
    // English. A key not in the table shows its Japanese in both languages.
    out.en = englishTable().value(key, out.ja);
    return out;
}

QString dtKey(const QString& key, const TrArgs& args) {
    const DualText both = dualText(key);
    QString text = dt(both.ja, both.en);
    // Must come before the values go in, because singular() finds its words by the "{name}" in
    // front of them.
    if (isEnglish() && !args.empty()) text = singular(text, args);
    // Pairs apply in list order, so a later one also acts on text that an earlier value brought
    // in.
    for (const auto& [name, value] : args) {
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), valueText(value));
    }
    return text;
}

QString appLangName(AppLang lang) {
    switch (lang) {
    case AppLang::ja:
        return QStringLiteral("ja");
    case AppLang::en:
        return QStringLiteral("en");
    default:
        return QStringLiteral("system");
    }
}

AppLang appLangFromName(const QString& name) {
    if (name == QLatin1String("ja")) return AppLang::ja;
    if (name == QLatin1String("en")) return AppLang::en;
    return AppLang::system;
}

}  // namespace orlun
