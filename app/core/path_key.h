#pragma once
// Path keys: the one place where file paths are made comparable.
// Linux file systems are case-sensitive and "\" is an ordinary file-name character, so a
// local path key keeps both. Only paths written on another system (playlist entries,
// relative paths from peers) have "\" turned into "/" where they are read.

#include <QString>

namespace orlun {

// The key of a local path: the path itself (case and "\" kept). Never lower-case a path
// anywhere else, and never turn "\" of a local path into "/".
QString pathKey(const QString& path);

// pathKey() of the NFC form, for the comparisons that ask for normalisation.
QString pathKeyNfc(const QString& path);

// A path written on another system (a playlist entry, a peer's relative path): every "\"
// becomes "/"; case kept.
QString foreignPathKey(const QString& path);

// Unicode NFC (ICU; Qt's normalisation table may lag ICU's).
QString toNfc(const QString& text);

}  // namespace orlun
