/*
 * Makes paths comparable by plain string equality, either as they stand, with separators unified,
 * or after Unicode normalisation through ICU with Qt as the fallback.
 */
#include "core/path_key.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace orlun {

QString pathKey(const QString& path) { return path; }

QString foreignPathKey(const QString& path) {
    QString key = path;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key;
}

QString toNfc(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return text.normalized(QString::NormalizationForm_C);
    }
    icu::UnicodeString src(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    // Text already in NFC is returned as it is, without building a new string.
    if (nfc->isNormalized(src, status) && U_SUCCESS(status)) return text;
    // ICU calls do nothing when handed a failed status, so it is cleared before normalising.
    status = U_ZERO_ERROR;
    icu::UnicodeString out = nfc->normalize(src, status);
    if (U_FAILURE(status)) return text.normalized(QString::NormalizationForm_C);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString pathKeyNfc(const QString& path) { return pathKey(toNfc(path)); }

}  // namespace orlun
