/*
 * Turns LRC or plain text into Lyrics in one pass over its lines. Each line is tested as metadata
 * first, then its leading time stamps are read, and it ends in either the timed list or the plain
 * list. The offset is applied only after the pass, so an offset tag counts wherever it stands in
 * the text, and the last readable one wins. The helpers work on indexes into a string and report a
 * mismatch with an empty optional; matchStamp serves line tags, word tags and the metadata test
 * alike.
 */
#include "lyrics/lyrics_parser.h"

#include "core/trim_text.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <vector>

namespace orlun {

namespace {

using std::chrono::milliseconds;

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The run of ASCII digits starting at `at`: its length.
qsizetype digitRun(const QString& s, qsizetype at) {
    qsizetype n = 0;
    while (at + n < s.size() && isAsciiDigit(s.at(at + n))) ++n;
    return n;
}

// The n characters from `at` must be digits already counted by digitRun. Callers pass at most
// three, so the value cannot overflow.
qint64 digitsValue(const QString& s, qsizetype at, qsizetype n) {
    qint64 v = 0;
    for (qsizetype i = 0; i < n; ++i) v = v * 10 + (s.at(at + i).unicode() - u'0');
    return v;
}

// A stamp "<open>m:ss[.fff]<close>" at `at`: minutes of 1-3 digits, seconds of 1-2 digits
// (not limited to 59), an optional fraction of 1-3 digits after "." or ":". On a match,
// answers the index after the closing character and, when asked, the time; the fraction is
// padded on the right to milliseconds ("5" is 500 ms, "05" is 50 ms).
std::optional<qsizetype> matchStamp(const QString& s, qsizetype at, QChar open, QChar close,
                                    qint64* timeMs = nullptr) {
    if (at >= s.size() || s.at(at) != open) return std::nullopt;
    qsizetype i = at + 1;
    const qsizetype minLen = digitRun(s, i);
    if (minLen < 1 || minLen > 3) return std::nullopt;
    const qint64 minutes = digitsValue(s, i, minLen);
    i += minLen;
    if (i >= s.size() || s.at(i) != QLatin1Char(':')) return std::nullopt;
    ++i;
    const qsizetype secLen = digitRun(s, i);
    if (secLen < 1 || secLen > 2) return std::nullopt;
    const qint64 seconds = digitsValue(s, i, secLen);
    i += secLen;
    qint64 fraction = 0;
    // When the separator is not followed by 1-3 digits, i stays on it and the test for the closing
    // character rejects the stamp: "[00:12.]" and "[00:12.1234]" are not stamps.
    if (i < s.size() && (s.at(i) == QLatin1Char('.') || s.at(i) == QLatin1Char(':'))) {
        const qsizetype fracLen = digitRun(s, i + 1);
        if (fracLen >= 1 && fracLen <= 3) {
            fraction = digitsValue(s, i + 1, fracLen);
            for (qsizetype k = fracLen; k < 3; ++k) fraction *= 10;
            i += 1 + fracLen;
        }
    }
    if (i >= s.size() || s.at(i) != close) return std::nullopt;
    // "[01:02.5]" gives 60000 + 2000 + 500 = 62500.
    if (timeMs) *timeMs = minutes * 60'000 + seconds * 1'000 + fraction;
    return i + 1;
}

// Tries each "[" in turn, because a stamp may stand behind other text or another tag.
bool containsTimeTag(const QString& line) {
    for (qsizetype at = line.indexOf(QLatin1Char('[')); at >= 0;
         at = line.indexOf(QLatin1Char('['), at + 1)) {
        if (matchStamp(line, at, QLatin1Char('['), QLatin1Char(']'))) return true;
    }
    return false;
}

// Only a complete "<m:ss>" stamp is skipped; any other "<" is copied as text, so "<3" survives.
QString withoutWordTags(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char('<')) {
            if (auto end = matchStamp(text, i, QLatin1Char('<'), QLatin1Char('>'))) {
                i = *end;
                continue;
            }
        }
        out.append(text.at(i));
        ++i;
    }
    return out;
}

bool isKeyChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'#';
}

// A line terminator for the value of a metadata line ("." of the pattern does not match it).
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0D || u == 0x2028 || u == 0x2029;
}

struct Meta {
    QString key;
    QString value;
};

// "[key:value]" on a trimmed line: a key of ASCII letters and "#".
std::optional<Meta> matchMeta(const QString& t) {
    // The shortest match is "[a:]", a one-letter key with an empty value.
    if (t.size() < 4 || t.front() != QLatin1Char('[') || t.back() != QLatin1Char(']'))
        return std::nullopt;
    qsizetype i = 1;
    while (i < t.size() && isKeyChar(t.at(i))) ++i;
    // Rejects an empty key and a key that runs up to the closing bracket. Digits are not key
    // characters, so a line starting with a stamp fails here.
    if (i == 1 || i >= t.size() - 1 || t.at(i) != QLatin1Char(':')) return std::nullopt;
    // For "[ti:Song]" the colon is at 3 and the size is 9, so this takes 4 characters from index
    // 4: "Song".
    const QString value = t.mid(i + 1, t.size() - 1 - (i + 1));
    if (std::any_of(value.cbegin(), value.cend(), isLineBreak)) return std::nullopt;
    return Meta{t.mid(1, i - 1), value};
}

// A whole number, "-" allowed; none when it is not one or does not fit.
std::optional<qint64> parseWholeNumber(const QString& s) {
    qsizetype i = 0;
    const bool negative = !s.isEmpty() && s.front() == QLatin1Char('-');
    if (negative) i = 1;
    if (i >= s.size()) return std::nullopt;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        if (!isAsciiDigit(s.at(i))) return std::nullopt;
        // v stays at or below zero. v * 10 - d fits exactly when v is not below (min + d) / 10,
        // since integer division rounds a negative bound towards zero.
        const int d = s.at(i).unicode() - u'0';
        // Accumulate negatively so that the smallest number fits too.
        if (v < (std::numeric_limits<qint64>::min() + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (!negative) {
        // The smallest number has no positive counterpart, so negating it would overflow.
        if (v == std::numeric_limits<qint64>::min()) return std::nullopt;
        v = -v;
    }
    return v;
}

// time - offset, at least zero; saturates instead of overflowing.
qint64 shifted(qint64 time, qint64 offset) {
    qint64 out = 0;
    // Stamp times are never negative, so only a hugely negative offset can overflow, and always
    // upwards; hence the maximum.
    if (__builtin_sub_overflow(time, offset, &out)) return std::numeric_limits<qint64>::max();
    return std::max<qint64>(out, 0);
}

}  // namespace

std::optional<Lyrics> parseLyrics(const QString& text, const QString& source) {
    QString normalised = text;
    // CRLF must go first: replacing single CRs first would turn each CRLF into two line breaks and
    // add blank lines to plain lyrics.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList rawLines = normalised.split(QLatin1Char('\n'));

    qint64 offsetMs = 0;
    std::vector<std::pair<qint64, QString>> timed;
    QStringList plain;

    for (QString line : rawLines) {
        // Removed before any matching, because matchMeta and matchStamp expect the bracket itself
        // at the start.
        line.remove(QChar(0xFEFF));
        const QString t = trimText(line);

        // A stamp anywhere keeps the line from being dropped as metadata: "[a:b][00:10]" also
        // matches matchMeta, with the value "b][00:10".
        if (auto meta = matchMeta(t); meta && !containsTimeTag(line)) {
            if (meta->key.toLower() == QLatin1String("offset")) {
                QString value = trimText(meta->value);
                // parseWholeNumber knows no plus sign, so "+500" is reduced to "500". A value that
                // does not parse leaves the earlier offset in force.
                value.remove(QLatin1Char('+'));
                if (auto ms = parseWholeNumber(value)) offsetMs = *ms;
            }
            continue;
        }

        std::vector<qint64> times;
        qsizetype at = 0;
        // Collects consecutive stamps, with or without space between them. Afterwards `at` points
        // to the first character that belongs to none, where the text begins.
        for (;;) {
            while (at < line.size() && isTrimSpace(line.at(at).unicode())) ++at;
            qint64 ms = 0;
            auto end = matchStamp(line, at, QLatin1Char('['), QLatin1Char(']'), &ms);
            if (!end) break;
            times.push_back(ms);
            at = *end;
        }

        if (!times.empty()) {
            const QString lineText = trimText(withoutWordTags(line.mid(at)));
            // A stamp with no text behind it still makes a line, with empty text.
            for (qint64 ms : times) timed.emplace_back(ms, lineText);
        } else {
            // Blank lines are kept here so that gaps between verses survive; only those at both
            // ends are cut later.
            plain.append(t);
        }
    }

    Lyrics lyrics;
    lyrics.source = source;
    if (!timed.empty()) {
        // Stable, so lines with the same time keep their order in the text.
        std::stable_sort(timed.begin(), timed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        lyrics.synced = true;
        lyrics.lines.reserve(qsizetype(timed.size()));
        for (auto& [ms, lineText] : timed) {
            // Sorting before the shift is enough: one common offset and the clamp at zero never
            // reverse two times, so the order that Lyrics::indexAt searches by still holds.
            lyrics.lines.append(LyricLine{milliseconds{shifted(ms, offsetMs)}, lineText});
        }
        return lyrics;
    }

    qsizetype first = 0;
    qsizetype last = plain.size();
    while (first < last && plain.at(first).isEmpty()) ++first;
    while (last > first && plain.at(last - 1).isEmpty()) --last;
    if (first == last) return std::nullopt;
    for (qsizetype i = first; i < last; ++i) lyrics.lines.append(LyricLine{std::nullopt, plain.at(i)});
    return lyrics;
}

}  // namespace orlun
