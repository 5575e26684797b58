#pragma once
// A row of widgets at their size hints that wraps onto further lines when it runs out of
// width, `spacing` px apart both ways. Thread: main thread.

#include <QList>
#include <QWidget>

namespace orlun {

class WrapRow : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(QList<QWidget*> items, int spacing = 8, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the items for `width` when `apply`; answers the height used.
    int arrange(int width, bool apply) const;

    QList<QWidget*> _items;
    int _spacing;
};

}  // namespace orlun
