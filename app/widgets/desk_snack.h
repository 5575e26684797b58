#pragma once
// The floating notice of the desktop screens (one at a time, bottom centre of the window,
// gone by itself after its duration) and the byte-size text. Thread: main thread.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>

namespace orlun {

class DeskSnack : public QWidget {
    Q_OBJECT
public:
    DeskSnack(QWidget* window, QString text, std::chrono::milliseconds duration);
    const QString& text() const noexcept { return _text; }
    // The notice shown now, or null.
    static DeskSnack* current();
    // Bottom centre of the window.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// Hides the notice shown now and shows `text` for `duration`.
void deskSnack(QWidget* context, const QString& text,
               std::chrono::milliseconds duration = std::chrono::seconds(2));

// "0 KB", "1024 KB", "1 MB", "1.5 GB" (1024-based, halves rounded away from zero).
QString deskBytes(qint64 bytes);

}  // namespace orlun
