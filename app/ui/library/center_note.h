#pragma once
// A text centred in its area (13 px, secondary colour): the empty and not-found states of
// the library screens. Thread: main thread.

#include <QWidget>

namespace orlun {

class CenterNote : public QWidget {
    Q_OBJECT
public:
    explicit CenterNote(QString text, QWidget* parent = nullptr);
    const QString& text() const noexcept { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

}  // namespace orlun
