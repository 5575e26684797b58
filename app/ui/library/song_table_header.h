#pragma once
// The header row of a SongTable: one label per visible column, the sorted column marked
// with ▲ or ▼; a click sorts by a column, a right click opens the columns menu.
// Thread: main thread.

#include <QWidget>

namespace orlun {

class SongTable;

class SongTableHeader : public QWidget {
    Q_OBJECT
public:
    explicit SongTableHeader(SongTable* table);
    // The label of a visible column's cell (for tests and the painter).
    QString labelOf(int columnIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int columnIndexAt(double x) const;
    SongTable* _table;
};

}  // namespace orlun
