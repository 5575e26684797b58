/*
 * Turns a card's raw mouse events into open, play and menu actions through an event filter. A left
 * release starts a timer whose timeout opens the card; a double click stops that timer and plays
 * instead. Handled mouse events are consumed, so the card's own handlers do not see them.
 */
#include "widgets/card_gestures.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <stdexcept>

namespace orlun {

CardGestures::CardGestures(QWidget* card, Actions actions)
    : QObject(card), _card(card), _actions(std::move(actions)) {
    // Checked once here, because the handlers below call these three without testing them; only
    // playsAt may be empty.
    if (!_actions.open || !_actions.play || !_actions.menu) {
        throw std::invalid_argument("CardGestures needs the open, play and menu actions");
    }
    card->setCursor(Qt::PointingHandCursor);
    card->setAttribute(Qt::WA_Hover);
    _tap.setSingleShot(true);
    // Uses the platform's double-click interval, so opening waits just as long as a second click
    // may still count.
    _tap.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&_tap, &QTimer::timeout, this, [this] { _actions.open(); });
    card->installEventFilter(this);
}

bool CardGestures::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _card) return false;
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            _hovered = event->type() == QEvent::Enter;
            _card->update();
            // Returning false lets the card receive its enter and leave events as well.
            return false;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                _actions.menu(QPointF(_card->mapTo(_card->window(), e->position().toPoint())));
            } else {
                _pressed = e->button() == Qt::LeftButton;
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || !_pressed) return true;
            _pressed = false;
            // Dragging off the card before letting go cancels the click.
            if (!_card->rect().contains(e->position().toPoint())) return true;
            if (_actions.playsAt && _actions.playsAt(e->position())) {
                _tap.stop();
                _actions.play();
            } else {
                _tap.start();
            }
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return true;
            // Qt sends press, release, double click, release; the first release has already
            // started the timer.
            _tap.stop();
            _pressed = false;  // the release that ends a double click opens nothing
            _actions.play();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace orlun
