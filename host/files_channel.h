#pragma once
// The host side of "orlun/files": folder and file pickers and moving to the Trash.
// Thread: main thread.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

class FilesChannel {
public:
    // Answers one call; throws NotImplementedError for a method it does not serve.
    static QCoro::Task<QVariant> handle(QString method, QVariant argument, QWidget* parent);

    // Moves each distinct path to the Trash; maps each to whether it got there. A path
    // listed more than once keeps the result of its first move.
    static QVariantMap trash(const QStringList& paths);
};

}  // namespace orlun
