#pragma once
// CardScreen: what the Albums and Artists screens share: the head with the title, the count
// and the sort button; a grid of cards, or a centred note while there is nothing to show; a
// new grid when the library changes, the order changes or the width crosses into another
// card size, keeping the scroll place. A screen says its items, order texts and grid.
// Thread: main thread.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/library/card_grid.h"

class QStackedLayout;

namespace orlun {

class CenterNote;
class MainHead;
class MediaLibrary;
class SmallButton;

class CardScreen : public QWidget {
    Q_OBJECT
public:
    MainHead* head() const noexcept { return _head; }
    SmallButton* sortButton() const noexcept { return _sortButton; }
    CenterNote* emptyNote() const noexcept { return _empty; }
    // Opens the order menu below the sort button.
    virtual void openSortMenu(QPointF windowPos) = 0;

protected:
    // `width` is the content width; `parent` carries the app scope. Subclasses call
    // `follow()` once they are built.
    CardScreen(const QString& objectName, const QString& title, const QString& emptyText,
               double width, QWidget* parent);

    // Takes the library's items in the present order and answers how many there are.
    virtual int reload() = 0;
    // The head's count text and the sort button's order name.
    virtual QString countLabel(int count) const = 0;
    virtual QString sortText() const = 0;
    // The wanted card width for a content width.
    virtual double tileWidth(double width) const = 0;
    // A grid of the items taken by the last `reload()`.
    virtual CardGrid* makeGrid(double tile) = 0;

    // Builds once and then rebuilds whenever the library changes.
    void follow();
    void rebuild();
    // The order menu below the sort button: one entry per order, the present one checked.
    struct SortEntry {
        QString label;
        bool current = false;
        std::function<void()> choose;
    };
    void showSortMenu(QPointF windowPos, const QList<SortEntry>& entries);

    // "12 枚" / "12 albums": the count with a Japanese unit or an English noun.
    static QString countLabelOf(int count, const QString& unitJa, const QString& nounEn);

    MediaLibrary* library() const noexcept;
    CardGrid* cardGrid() const noexcept { return _grid; }
    void resizeEvent(QResizeEvent* event) override;

private:
    double _width;
    QPointer<MediaLibrary> _library;
    MainHead* _head = nullptr;
    SmallButton* _sortButton = nullptr;
    QStackedLayout* _stack = nullptr;
    CardGrid* _grid = nullptr;
    CenterNote* _empty = nullptr;
};

}  // namespace orlun
