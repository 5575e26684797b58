/*
 * Draws a rounded black box and stacks the camera picture or a turning spinner in it, with a veil
 * of mark and title on top. New aspects, new previews and resizes all end in place(), which
 * derives the height from the width, masks the picture, centres the spinner and puts the veil back
 * on top. setVeil changes only that top layer, so the picture beneath keeps its state. The spinner
 * holds a frame clock subscription that it must give back when hidden or destroyed.
 */
#include "ui/sync/camera_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "widgets/animation_gate.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/frame_clock.h"
#include "widgets/or_icon.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

const QString& checkCircle() {
    static const QString svg =
        lineIcon(QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M8 12.5l2.7 2.7L16.2 9.6\"/>"));
    return svg;
}

const QString& errorCircle() {
    static const QString svg = lineIcon(
        QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7.5v5.5\"/><path d=\"M12 16.6v.01\"/>"));
    return svg;
}

// A 28 x 28 ring with a turning arc (stroke 3); it turns on the frame clock only while
// shown and animations are allowed, else it rests.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(28, 28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The clock's callback captures this, so the subscription must end before the widget does.
    ~Spinner() override { stop(); }

protected:
    void showEvent(QShowEvent*) override {
        if (!_sub && AnimationGate::instance().allowed()) {
            _sub = FrameClock::shared().subscribe(this, [this](qint64 now) {
                // One turn takes 1000 clock units: at now = 1250 the remainder is 250 and the
                // angle 250 * 0.36 = 90 degrees.
                _angle = double(now % 1000) * 0.36;
                update();
            });
        }
    }
    void hideEvent(QHideEvent*) override { stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 235), 3, Qt::SolidLine, Qt::RoundCap));
        // Half the stroke of 3 is kept free on each side, or the ring's outer edge would be cut
        // off by the widget.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle turns
        // the 100 degree arc clockwise.
        p.drawArc(ring, int(-_angle * 16), 100 * 16);
    }

private:
    // Can be called repeatedly: an id of 0 means no subscription, and resetting it lets the next
    // showEvent subscribe again.
    void stop() {
        if (_sub) FrameClock::shared().unsubscribe(_sub);
        _sub = 0;
    }
    FrameClock::Id _sub = 0;
    double _angle = 90;
};

class VeilView : public QWidget {
public:
    explicit VeilView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    CameraFrame::Veil veil = CameraFrame::Veil::none;

protected:
    void paintEvent(QPaintEvent*) override {
        if (veil == CameraFrame::Veil::none) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(clip, QColor(0, 0, 0, 140));  // black at 55 %
        const bool ok = veil == CameraFrame::Veil::scanned;
        const QString title = ok ? dt(QStringLiteral("読み取りました"), QStringLiteral("Scanned"))
                                 : dt(QStringLiteral("ペアリングできませんでした"), QStringLiteral("Could not pair"));
        const TextStyle style = ds(18).withWeight(800);
        const QFontMetricsF metrics(style.font());
        const double gap = 8;
        // The 64 px mark, the gap and the title are centred as one block: with a title height of
        // 26 the block is 98 high and starts at 101 in a frame of 300.
        const double total = 64 + gap + metrics.height();
        const double top = (height() - total) / 2;
        p.save();
        p.translate((width() - 64) / 2.0, top);
        IconPainter{ok ? checkCircle() : errorCircle(), 64, QColor::fromRgba(ok ? 0xFF4ADE80 : 0xFFFF8A80), false}.paint(p);
        p.restore();
        p.setFont(style.font());
        p.setPen(Qt::white);
        p.drawText(QRectF(0, top + 64 + gap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, title);
    }
};

}  // namespace

CameraFrame::CameraFrame(QWidget* parent) : QWidget(parent) {
    _spinner = new Spinner(this);
    _veilView = new VeilView(this);
    _veilView->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CameraFrame::setAspect(double aspect) {
    // Written as a negation so that NaN is refused along with zero and negative values;
    // heightForWidth divides by this number.
    if (!(aspect > 0) || aspect == _aspect) return;
    _aspect = aspect;
    updateGeometry();
    place();
}

void CameraFrame::setPreview(QWidget* preview) {
    if (preview == _preview) return;
    if (_preview) _preview->deleteLater();
    _preview = preview;
    if (_preview) {
        // setParent hides a widget, hence the show() after it.
        _preview->setParent(this);
        _preview->show();
    }
    _spinner->setVisible(!_preview);
    place();
}

// isHidden() reads the spinner's own flag, so the answer holds even while the frame itself is not
// on screen.
bool CameraFrame::spinning() const { return !_preview && !_spinner->isHidden(); }

void CameraFrame::setVeil(Veil veil) {
    _veil = veil;
    static_cast<VeilView*>(_veilView)->veil = veil;
    _veilView->setVisible(veil != Veil::none);
    _veilView->raise();
    _veilView->update();
}

int CameraFrame::heightForWidth(int width) const { return int(std::round(width / _aspect)); }

QSize CameraFrame::sizeHint() const { return {440, heightForWidth(440)}; }

void CameraFrame::resizeEvent(QResizeEvent*) { place(); }

void CameraFrame::place() {
    // At 4:3 a width of 440 gives a height of 330. Fixing the height can trigger another
    // resizeEvent and so place() again; that call finds the height right and goes no deeper.
    if (height() != heightForWidth(width()) && width() > 0) setFixedHeight(heightForWidth(width()));
    if (_preview) {
        _preview->setGeometry(rect());
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), 10, 10);
        // The rounded box painted by the frame does not clip child widgets, so the picture needs a
        // mask of its own to get the same corners.
        _preview->setMask(QRegion(round.toFillPolygon().toPolygon()));
    }
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
    _veilView->setGeometry(rect());
    _veilView->raise();
}

void CameraFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(box, Qt::black);
}

}  // namespace orlun
