#pragma once
// AnimalStandIn: a still animal drawn in code (a sitting silhouette in the runner's colour,
// facing right, standing on the box's bottom edge), shown where an animal runs on a record
// until the animated animal view takes its place. Deaf to the pointer and hidden from
// accessibility. Thread: main thread.

#include <QColor>
#include <QString>
#include <QWidget>

namespace orlun {

class AnimalStandIn : public QWidget {
    Q_OBJECT
public:
    AnimalStandIn(QString kind, QColor color, QWidget* parent = nullptr);
    void setLook(QString kind, QColor color);
    const QString& kind() const noexcept { return _kind; }
    QColor color() const noexcept { return _color; }

    // The silhouette in a box of `size` (bottom centre on the box's bottom edge).
    static void paintFigure(QPainter& painter, QSizeF size, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _kind;
    QColor _color;
};

}  // namespace orlun
