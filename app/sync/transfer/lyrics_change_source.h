#pragma once
// The event source of lyrics changes of the file library: every lyrics record written or
// deleted, and every answer, emits the track key concerned. Several listeners may connect.
//
// Thread: main loop.

#include <QObject>
#include <QString>

namespace orlun {

class LyricsChangeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void emitChange(const QString& trackKey) { emit changed(trackKey); }

signals:
    void changed(const QString& trackKey);
};

}  // namespace orlun
