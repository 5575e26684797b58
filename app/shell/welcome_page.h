#pragma once
// The scrolling page of the welcome flow under its card: transparent, so the window's two
// tones show, with the card's soft shadow (ARGB #4D0F2433, 30 px down, blur 70) painted
// below the card. Thread: main thread.

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace orlun {

class WelcomePage : public QWidget {
public:
    static constexpr double shadowBlur = 70;
    static constexpr double shadowDrop = 30;

    explicit WelcomePage(QWidget* parent = nullptr);
    // The card whose shadow the page paints; the page follows its geometry.
    void setCard(QWidget* card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> _card;
    QImage _shadow;  // for _shadowFor, drawn scaled up
    QSize _shadowFor;
};

}  // namespace orlun
