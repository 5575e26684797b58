#pragma once
// GlassPlayButton: the round glass play/pause button of the now-playing views in the
// button accent (the settings' button colour for the palette, else 0xFF38B6FF): its shadows
// outside the disc, the glass disc (GlassPainter) and the play or pause icon, dark on a
// light accent. Reachable by keyboard; announced as a button "Play"/"Pause" (localised).
// The widget is larger than the disc by `shadowMargin` for the shadows. Thread: main thread.

#include <QAbstractButton>
#include <QColor>

namespace orlun {

class AppSettings;

class GlassPlayButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 40;

    // `settings` may be null (the default accent).
    GlassPlayButton(bool playing, double size, AppSettings* settings, QWidget* parent = nullptr);
    void setPlaying(bool playing);
    bool playing() const noexcept { return _playing; }
    double discSize() const noexcept { return _size; }
    // Centres the disc on `centre` of the parent.
    void placeDisc(QPointF centre);
    QColor accent() const;
    // The icon's edge in pixels: 34 x size / 88. noexcept.
    static double iconSize(double size) noexcept { return 34 * size / 88; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF discRect() const;
    bool _playing;
    double _size;
    AppSettings* _settings;
};

}  // namespace orlun
