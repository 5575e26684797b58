#pragma once
// Diagnostics of the sync networking: debug builds only (release builds log nothing). Never
// pass key material, certificates or tokens.

#include <QString>

#ifndef NDEBUG
#include <QDebug>
#endif

namespace orlun {

inline void netLog(const QString& line) {
#ifndef NDEBUG
    qWarning().noquote() << "sync/node:" << line;
#else
    (void)line;
#endif
}

}  // namespace orlun
