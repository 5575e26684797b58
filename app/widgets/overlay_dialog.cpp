/*
 * Shows a panel over a barrier and delivers one result through both a future and a signal. A
 * dialog starts hidden and without a parent; open() puts it on the overlay layer of its context's
 * window, and done() takes it off again, which also schedules its deletion. _finished guards the
 * single result on every path, including destruction.
 */
#include "widgets/overlay_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include "widgets/desk_theme.h"
#include "widgets/overlay_layer.h"

namespace orlun {

namespace {

// Looks the palette up at each paint instead of storing it. The half-pixel inset centres the
// one-pixel border on whole pixels.
class DialogPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const OrPalette& p = OrPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, p.surface);
        painter.setPen(QPen(p.border, 1));
        painter.drawPath(path);
    }
};

}  // namespace

OverlayDialog::OverlayDialog(QWidget* context, bool dismissible)
    : QWidget(nullptr), _context(context), _dismissible(dismissible) {
    _panel = new DialogPanel(this);
    _layout = new QVBoxLayout(_panel);
    _layout->setContentsMargins(22, 20, 22, 18);
    _layout->setSpacing(12);
    _promise.start();
    hide();
}

OverlayDialog::~OverlayDialog() {
    // Reached unanswered when, say, the window is destroyed with the dialog in it; the null result
    // lets a waiting flow go on. The layer needs no call, as it tracks entries and handlers by
    // QPointer.
    if (!_finished) {
        _finished = true;
        _promise.addResult(QVariant());
        _promise.finish();
        Q_EMIT finished(QVariant());
    }
}

void OverlayDialog::setPanelWidth(int width) {
    _panelWidth = width;
    place();
}

void OverlayDialog::open() {
    if (_open || _finished || !_context) return;
    _open = true;
    OverlayLayer& layer = OverlayLayer::of(_context);
    layer.insert(this, true);
    QPointer<OverlayDialog> self(this);
    layer.addKeyHandler(this, [self](QKeyEvent& key) {
        if (!self || key.key() != Qt::Key_Escape) return false;
        if (!self->isVisible() || !self->_dismissible) return false;
        self->done();
        return true;
    });
    // Only now does the dialog have the window's size, which centring depends on.
    place();
    _panel->setFocus();
}

void OverlayDialog::done(const QVariant& result) {
    if (_finished) return;
    // Set before anything else so that a nested call returns at once. Removal only schedules
    // deletion, so the dialog still exists while the result is delivered. A dialog never opened
    // completes too, but is not deleted here.
    _finished = true;
    if (_open) {
        _open = false;
        OverlayLayer& layer = OverlayLayer::of(this);  // the window holds the dialog now
        layer.removeKeyHandler(this);
        layer.remove(this);
    }
    _promise.addResult(result);
    _promise.finish();
    Q_EMIT finished(result);
}

void OverlayDialog::place() {
    // Leaves at least 16 on each side: in a window 300 wide the panel gets 268 and starts at 16,
    // while at 1000 it keeps its 400 and starts at 300.
    const int w = std::min(_panelWidth, std::max(0, width() - 32));
    _panel->setFixedWidth(w);
    _panel->adjustSize();
    const int h = std::min(_panel->sizeHint().height(), std::max(0, height() - 32));
    _panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), barrierColor());
}

void OverlayDialog::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Presses that no child of the panel accepted arrive here as well, hence the check of the
    // position.
    if (_dismissible && !_panel->geometry().contains(event->position().toPoint())) done();
}

void OverlayDialog::resizeEvent(QResizeEvent*) { place(); }

QCoro::Task<QVariant> dialogResult(OverlayDialog* dialog) {
    if (!dialog) co_return QVariant();
    // The future is held here, so the dialog is not touched after the wait and may be gone by
    // then.
    QFuture<QVariant> future = dialog->resultFuture();
    co_await future;
    co_return future.resultCount() > 0 ? future.result() : QVariant();
}

}  // namespace orlun
