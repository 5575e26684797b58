#pragma once
// The desktop font: "data/fonts/NotoSansJP-VF.ttf" beside the running executable,
// registered under the desktop family name. Thread: main thread.

#include <QString>
#include <qcoro/qcorotask.h>

namespace orlun {

// The font file's path for an executable folder.
QString deskFontPath(const QString& executableDir);

// Registers the font file of `executableDir` (default: the running executable's folder);
// answers whether the desktop family is now backed by it. Never throws.
QCoro::Task<bool> loadDeskFont(QString executableDir = {});

}  // namespace orlun
