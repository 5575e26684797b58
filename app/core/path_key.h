#pragma once
// Path keys: the one place where file paths are made comparable.
// Linux file systems are case-sensitive, so case is kept; "\" becomes "/".

#include <QString>

namespace orlun {

// "\" -> "/"; case kept. Never lower-case a path anywhere else.
QString pathKey(const QString& path);

// pathKey() of the NFC form, for the comparisons that ask for normalisation.
QString pathKeyNfc(const QString& path);

// Unicode NFC (ICU; Qt's normalisation table may lag ICU's).
QString toNfc(const QString& text);

}  // namespace orlun
