#pragma once
// ImportCard: the last tile of the Playlists screen: a dashed square with the import icon
// and "Drop an m3u8 here to import"; a click runs the playlist import. Files dropped on the
// window are imported by the window itself. Thread: main thread.

#include <QWidget>
#include <functional>

namespace orlun {

class ImportCard : public QWidget {
    Q_OBJECT
public:
    ImportCard(double size, std::function<void()> onTap, QWidget* parent = nullptr);

    static QString text();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double _size;
    std::function<void()> _onTap;
};

}  // namespace orlun
