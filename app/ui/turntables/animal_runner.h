#pragma once
// AnimalRunner: the animal that runs on a record (kind id, running, colour), filling its
// box. Its body is made in one place (makeBody): for now the still AnimalStandIn, which the
// animated animal view (driven by the animal rules with onRecord set, the player's spectrum
// and the rules' controller) replaces when it lands. Deaf to the pointer.
// Thread: main thread.

#include <QColor>
#include <QString>
#include <QWidget>

namespace orlun {

class AnimalStandIn;

class AnimalRunner : public QWidget {
    Q_OBJECT
public:
    AnimalRunner(QString kind, bool running, QColor color, QWidget* parent = nullptr);
    // New inputs; the body stays the same object (a new kind keeps it).
    void setInputs(QString kind, bool running, QColor color);

    const QString& kind() const noexcept { return _kind; }
    bool running() const noexcept { return _running; }
    QColor color() const noexcept { return _color; }
    QWidget* body() const noexcept;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeBody();

    QString _kind;
    bool _running;
    QColor _color;
    AnimalStandIn* _body = nullptr;
};

}  // namespace orlun
