/*
 * Reads a font file in a worker, registers its bytes with Qt's font database and maps the desktop
 * family name onto the families found in it. The substitution comes last, so a missing file, a
 * failed read or an exception ends in false with no mapping made.
 */
#include "widgets/desk_font.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>

#include "core/async.h"
#include "widgets/text_style.h"

namespace orlun {

QString deskFontPath(const QString& executableDir) {
    return executableDir + QStringLiteral("/data/fonts/NotoSansJP-VF.ttf");
}

QCoro::Task<bool> loadDeskFont(QString executableDir) {
    try {
        if (executableDir.isEmpty()) {
            // Canonicalising resolves symbolic links, so the folder is that of the real binary.
            // The section call drops the last path component: "/opt/desk/bin/app" gives
            // "/opt/desk/bin".
            executableDir = QFileInfo(QCoreApplication::applicationFilePath())
                                .canonicalFilePath()
                                .section(QLatin1Char('/'), 0, -2);
        }
        const QString path = deskFontPath(executableDir);
        if (!QFileInfo::exists(path)) co_return false;
        auto readTask = runInWorker([path]() -> QByteArray {
            QFile file(path);
            // A file that cannot be opened yields empty bytes, which the caller treats like an
            // empty file.
            if (!file.open(QIODevice::ReadOnly)) return {};
            return file.readAll();
        });
        const QByteArray bytes = co_await std::move(readTask);
        if (bytes.isEmpty()) co_return false;
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        if (id < 0) co_return false;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) co_return false;
        // The desktop family name stands for the registered face.
        QFont::insertSubstitutions(deskFontFamily, families);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

}  // namespace orlun
