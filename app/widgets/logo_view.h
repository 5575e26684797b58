#pragma once
// The product's pictures, drawn from our own SVG: the application icon (a record with a
// note) and the logo view, which shows the logo for the palette's brightness at a given
// height and a width of height x 1024 / 1351, labelled "Orlun Player". Thread: main thread.

#include <QImage>
#include <QString>
#include <QWidget>

namespace orlun {

const QString& appIconSvg();
const QString& logoSvg(bool dark);
// The application icon at `pixels` x `pixels`.
QImage appIconImage(int pixels);

class LogoView : public QWidget {
    Q_OBJECT
public:
    explicit LogoView(double height, QWidget* parent = nullptr);
    static double widthFor(double height) { return height * 1024.0 / 1351.0; }
    // The splash shows the logo at 0.42 of the available height, clamped to 120..320.
    static double splashHeight(double available);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _height;
};

}  // namespace orlun
