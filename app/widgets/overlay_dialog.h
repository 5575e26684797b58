#pragma once
// A dialog on the window's overlay layer: a barrier over the whole window (tapping it or
// pressing Escape dismisses the dialog when dismissible) and a panel centred on it. No
// nested event loop: a flow opens the dialog and awaits its end,
//
//     auto* dialog = new SomeDialog(view);
//     dialog->open();
//     QPointer<QWidget> alive(view);
//     auto ending = dialogResult(dialog);
//     const QVariant answer = co_await std::move(ending);
//     if (!alive) co_return;   // the view went away meanwhile
//
// (the flow resumes on a later turn of the event loop, also when the dialog is gone).
// finished() is emitted exactly once: with the value given to done(), or with a null
// QVariant when dismissed or destroyed unanswered. Thread: main thread.

#include <QColor>
#include <QFuture>
#include <QPromise>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace orlun {

class OverlayDialog : public QWidget {
    Q_OBJECT
public:
    // The barrier colour of every dialog.
    static QColor barrierColor() { return QColor::fromRgba(0x8A000000); }

    explicit OverlayDialog(QWidget* context, bool dismissible = true);
    ~OverlayDialog() override;

    // The panel that holds the dialog's content (its layout is a QVBoxLayout).
    QWidget* panel() const noexcept { return _panel; }
    QVBoxLayout* panelLayout() const noexcept { return _layout; }
    void setPanelWidth(int width);

    // Shows the dialog on top of the window's overlay layer.
    void open();
    bool isOpen() const noexcept { return _open; }
    // Ends the dialog with `result`; later calls do nothing.
    void done(const QVariant& result = {});
    // Completes with the value finished() carries.
    QFuture<QVariant> resultFuture() { return _promise.future(); }

Q_SIGNALS:
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QPointer<QWidget> _context;
    QWidget* _panel;
    QVBoxLayout* _layout;
    bool _dismissible;
    bool _open = false;
    bool _finished = false;
    int _panelWidth = 400;
    QPromise<QVariant> _promise;
};

// Resumes, on a later turn of the event loop, with the dialog's result (a null QVariant when
// dismissed or destroyed unanswered).
QCoro::Task<QVariant> dialogResult(OverlayDialog* dialog);

}  // namespace orlun
