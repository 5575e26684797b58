#pragma once
// FormatBadge: a song's format ("MP3", "FLAC", "AAC" ...) in a small outlined box; an empty
// text shows nothing. formatOf names the format from the extension of the file name.
// Thread: main thread (formatOf: any).

#include <QWidget>

#include "library/track.h"

namespace orlun {

// The upper-cased extension of the path's file name ("AAC" for M4A, MP4 and AAC; "Ogg";
// "Opus"); the empty text without one. noexcept apart from allocation.
QString formatOf(const QString& path);
QString formatOf(const Track& track);

class FormatBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr double padH = 5;
    static constexpr double lineHeight = 16;

    explicit FormatBadge(QString text, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const noexcept { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

}  // namespace orlun
