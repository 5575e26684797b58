/*
 * Makes a key that sorts strictly between two others, so a row can be inserted without changing
 * its neighbours' keys. keyBetween validates both ends and their order, then midpoint builds the
 * result from the front, digit by digit, relying on those checks.
 */
#include "sync/store/order_keys.h"

#include "sync/store/store_errors.h"

namespace orlun {

namespace order_keys {

int idx(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
    if (u >= 'a' && u <= 'z') return u - 'a' + 36;
    throw SourcedFormatException(QStringLiteral("並び順のキーに使えない字"), QString(c));
}

void check(const QString& key) {
    // No key fits between "A" and "A0", hence the ban on a final 0.
    if (key.isEmpty() || key.endsWith(QLatin1Char('0'))) {
        throw SourcedFormatException(QStringLiteral("並び順のキーの形ではない"), key);
    }
    for (QChar c : key) idx(c);
}

QString midpoint(const QString& a, const std::optional<QString>& b) {
    // Iterative form of the recursive definition: the result is built from the front.
    QString out;
    QString lo = a;
    std::optional<QString> hi = b;
    for (;;) {
        if (hi && hi->isEmpty()) {
            // Only reachable when a is not below b; keyBetween checks that first.
            throw SourcedFormatException(QStringLiteral("並び順のキーの形ではない"), a);
        }
        if (hi) {
            qsizetype n = 0;
            while (n < hi->size()) {
                // A short lo is padded with 0: "1" and "105" share the prefix "10", then 0 and 5
                // give 2, so the result is "102".
                const QChar ca = n < lo.size() ? lo.at(n) : QLatin1Char('0');
                if (ca != hi->at(n)) break;
                ++n;
            }
            if (n > 0) {
                out += hi->left(n);
                lo = lo.size() > n ? lo.mid(n) : QString();
                hi = hi->mid(n);
                continue;
            }
        }
        const int dLo = lo.isEmpty() ? 0 : idx(lo.at(0));
        const int dHi = hi ? idx(hi->at(0)) : kBase;
        if (dHi - dLo > 1) {
            // The middle digit is at least dLo + 1, so the result never ends in 0.
            out += QLatin1Char(kAlphabet[(dLo + dHi) / 2]);
            return out;
        }
        if (hi && hi->size() > 1) {
            // The first digit alone already sorts below the longer hi: "A" and "B5" give "B".
            out += hi->at(0);
            return out;
        }
        // No digit fits between, so lo's digit is kept, and whatever follows stays below hi. "A"
        // and "B" give "A", then the middle of 0 and 62, so "AV".
        out += QLatin1Char(kAlphabet[dLo]);
        lo = lo.size() > 1 ? lo.mid(1) : QString();
        hi = std::nullopt;
    }
}

}  // namespace order_keys

QString keyBetween(const std::optional<QString>& lower, const std::optional<QString>& upper) {
    if (lower) order_keys::check(*lower);
    if (upper) order_keys::check(*upper);
    if (lower && upper && !(*lower < *upper)) {
        throw ArgumentError(
            QStringLiteral("keyBetween: %1 は %2 より前でなければならない").arg(*lower, *upper));
    }
    return order_keys::midpoint(lower.value_or(QString()), upper);
}

}  // namespace orlun
