#pragma once
// One row of the folder tree: expand arrow, folder icon, name and song count, indented by
// depth, tinted when selected. Click selects, the arrow or a double click on a folder with
// sub folders expands or collapses. Thread: main thread.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace orlun {

class FolderTreeRow : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QString name;
        int depth = 0;
        QString count;
        std::optional<bool> expanded;  // none: no sub folders
        bool selected = false;
        QColor selectedColor;
        std::function<void()> onTap;
        std::function<void()> onToggle;
    };

    explicit FolderTreeRow(Data data, QWidget* parent = nullptr);
    const Data& data() const noexcept { return _data; }
    // Left edge of the arrow slot.
    int indent() const noexcept { return 8 + 20 * _data.depth; }
    QSize sizeHint() const override { return {200, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Data _data;
};

}  // namespace orlun
