#pragma once
// The application style of the desktop: Qt's own style with the theme's tooltip delay
// (500 ms). The composition root installs it once with installDeskStyle().
// Thread: main thread.

#include <QProxyStyle>

namespace orlun {

class DeskStyle : public QProxyStyle {
public:
    DeskStyle();
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Makes DeskStyle the application's style.
void installDeskStyle();

}  // namespace orlun
