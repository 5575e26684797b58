#pragma once
// The settings screen's dialog for the update feed's address: a text field with the
// present address; saving hands the new one to the host (DesktopPrefs::setUpdateFeed). The
// check only reads the feed and offers its download page; nothing is downloaded or run.
// Thread: main thread.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

class DesktopPrefs;

// The row's title and its description for an address ("" reads "not set").
QString updateFeedTitle();
QString updateFeedDescription(const QString& address);

// Shows the dialog over `context`; completes when it is closed. Does not throw.
QCoro::Task<> editUpdateFeed(QWidget* context, DesktopPrefs* prefs);

}  // namespace orlun
