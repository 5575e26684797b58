/*
 * Keeps the process-wide TableSync pointer and words transfer failures for the user. The pointer
 * sits in a function-local static QPointer, created on first use, so current() gives null before
 * setCurrent() and again once the object is deleted; setCurrent() takes no ownership.
 */
#include "ui/library/table_sync.h"

#include <QPointer>

#include "widgets/desk_text.h"

namespace orlun {

namespace {
QPointer<TableSync>& instance() {
    static QPointer<TableSync> sync;
    return sync;
}
}  // namespace

TableSync* TableSync::current() { return instance().data(); }
void TableSync::setCurrent(TableSync* sync) { instance() = sync; }

QString failReasonText(const QString& code) {
    if (code == QLatin1String("network")) {
        return dt(QStringLiteral("接続が途中で切れました。次の同期で続きから送ります"),
                  QStringLiteral("The connection dropped. The next sync resumes it"));
    }
    if (code == QLatin1String("hash_mismatch")) {
        return dt(QStringLiteral("受け取ったファイルが壊れていました。次の同期で最初から送ります"),
                  QStringLiteral("The received file was damaged. The next sync sends it again"));
    }
    if (code == QLatin1String("write")) {
        return dt(QStringLiteral("ファイルを保存できませんでした（空き容量や書き込みの権限を確認してください）"),
                  QStringLiteral("Could not save the file (check free space and permissions)"));
    }
    // An unlisted code stays readable in the message: "timeout" gives "Transfer failed (timeout)".
    return dt(QStringLiteral("受け渡しに失敗しました（") + code + QStringLiteral("）"),
              QStringLiteral("Transfer failed (") + code + QStringLiteral(")"));
}

}  // namespace orlun
