#pragma once
// A row of fixed-size children that wraps onto new lines: `spacing` between neighbours,
// `runSpacing` between lines, children at their size hints, lines aligned to the left and
// to the top. Its height follows its width. Thread: main thread.

#include <QList>
#include <QWidget>

namespace orlun {

class DesignWrap : public QWidget {
    Q_OBJECT
public:
    DesignWrap(double spacing, double runSpacing, QWidget* parent = nullptr);

    // Takes `child` as the next item.
    void add(QWidget* child);
    const QList<QWidget*>& items() const noexcept { return _items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the items for `width` when `apply`; answers the height they take.
    int place(int width, bool apply) const;

    double _spacing;
    double _runSpacing;
    QList<QWidget*> _items;
};

}  // namespace orlun
