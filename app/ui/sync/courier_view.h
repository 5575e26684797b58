#pragma once
// The moving part of a transfer lane: something runs between "This PC" and the other
// device while songs move. The lane owns one CourierView and hands it a new CourierLook at
// each refresh; the view keeps its own motion going across refreshes. The animal courier
// and the plain runner both implement it; the composition root picks one through a
// CourierFactory. Thread: main thread.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

namespace orlun {

enum class CourierDirection { send, receive, both };
enum class CourierState { running, paused, done };

// One end of the lane: an icon (DeskIcons SVG text) and its label.
struct CourierEnd {
    QString icon;
    QString label;
    bool operator==(const CourierEnd&) const = default;
};

struct CourierLook {
    QColor color;
    CourierDirection direction = CourierDirection::send;
    CourierState state = CourierState::running;
    CourierEnd first;
    CourierEnd second;
    QString title;   // shown only when not empty
    QString detail;  // shown only when not empty
    int height = 72;
    QColor textColor;
    QString spokenLabel;
    bool operator==(const CourierLook&) const = default;
};

class CourierView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Takes the new look; the motion continues where it was.
    virtual void setLook(const CourierLook& look) = 0;
    virtual const CourierLook& look() const = 0;
};

// Makes the lane's courier as a child of `parent`.
using CourierFactory = std::function<CourierView*(QWidget* parent)>;

}  // namespace orlun
