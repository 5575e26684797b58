#pragma once
// The camera picture of the scan dialog: a black frame with corner radius 10 at the
// camera's aspect ratio, holding the live picture (or a small spinner while there is none)
// and, once a code was found, a dark veil with a mark and a title over it.
// Thread: main thread.

#include <QPointer>
#include <QWidget>
#include <optional>

namespace orlun {

class CameraFrame : public QWidget {
    Q_OBJECT
public:
    explicit CameraFrame(QWidget* parent = nullptr);

    // Width / height of the picture.
    void setAspect(double aspect);
    // The live picture (owned by the frame from now on), or null for the spinner.
    void setPreview(QWidget* preview);
    QWidget* preview() const { return _preview; }
    bool spinning() const;
    // The veil of a found code: none, "Scanned" (ok) or "Could not pair" (error).
    enum class Veil { none, scanned, failed };
    void setVeil(Veil veil);
    Veil veil() const noexcept { return _veil; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    double _aspect = 4.0 / 3.0;
    QPointer<QWidget> _preview;
    QWidget* _spinner;
    QWidget* _veilView;
    Veil _veil = Veil::none;
};

}  // namespace orlun
