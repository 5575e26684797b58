#pragma once
// FormatBadge: a song's format ("MP3", "FLAC", "AAC" ...: formatOf of ui/library) in a small
// outlined box; an empty text shows nothing. Thread: main thread.

#include <QWidget>

#include "ui/library/format_of.h"

namespace orlun {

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
