#pragma once
// MiniTitleStrip: the song's title strip across the top of the mini view: a gradient from
// the strip colour at the top to transparent at the bottom, and the song's "title · artist"
// on one line, centred, cut with an ellipsis. When the song changes, the new text fades in
// over the old one, which fades out (both centred). Deaf to the pointer. Thread: main thread.

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

namespace orlun {

class MiniTitleStrip : public QWidget {
    Q_OBJECT
public:
    // The strip is shown only when the view's shorter side is above this.
    static constexpr double minSide = 110;

    explicit MiniTitleStrip(QWidget* parent = nullptr);

    // The padding around the text for the view's shorter side m. noexcept.
    static QMarginsF padding(double m) noexcept { return {0.06 * m, 0.04 * m, 0.06 * m, 0.08 * m}; }
    // The text size for m: 7.5 % of it, clamped to 9..14 px. noexcept.
    static double textSize(double m) noexcept;
    // The strip's height for m.
    static double heightFor(double m);

    // `darkText`: white text over a dark strip, else dark text over a light one.
    // `progress` runs from 0 (the old text alone) to 1 (the new text alone).
    void setContent(double m, bool darkText, QString text, QString previousText, double progress);

    const QString& text() const noexcept { return _text; }
    const QString& previousText() const noexcept { return _previous; }
    double progress() const noexcept { return _progress; }
    QColor stripColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _m = 0;
    bool _darkText = true;
    QString _text;
    QString _previous;
    double _progress = 1;
};

}  // namespace orlun
